#pragma once

#include <QListView>

// The list of saved clients: one card-like row each, with an avatar, the name, the second line
// and, at its end, a chevron (picker) or a menu button (directory). Rows are painted by a
// delegate, so thousands of clients open and scroll at once.
//
// Keyboard: the arrows move between rows; Enter picks the row in the picker and opens its menu
// in the directory, as do the Menu key and Shift+F10.
class ClientListView : public QListView
{
    Q_OBJECT

public:
    ClientListView(bool selectionMode, QWidget *parent = nullptr);

    // Room kept free below the last row (for a button that floats over the list).
    void setBottomClearance(int pixels);

    // Where the row's menu button is, in viewport coordinates.
    QRect menuButtonRect(const QModelIndex &index) const;

signals:
    // Picker: the row was clicked or Enter was pressed on it.
    void rowPicked(const QModelIndex &index);
    // Directory: the row's menu button was clicked or its menu asked for from the keyboard;
    // `position` is where the menu opens, in global coordinates.
    void menuRequested(const QModelIndex &index, const QPoint &position);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void requestMenu(const QModelIndex &index);

    const bool m_selectionMode;
};
