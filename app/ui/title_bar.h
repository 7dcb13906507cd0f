#pragma once

#include <QColor>
#include <QFrame>

enum class IconName;
class QHBoxLayout;
class QLabel;
class QToolButton;

// The coloured bar at the top of a screen: an optional back button, the title, and icon
// buttons at its right end.
class TitleBar : public QFrame
{
    Q_OBJECT

public:
    explicit TitleBar(const QString &title, QWidget *parent = nullptr);

    // Adds the back button ("Retour"), which emits `backRequested`.
    void addBackButton();
    // Appends an icon button at the right end.
    void addAction(QToolButton *button);
    QString title() const;
    // The space after the last button at the right end (12 unless set).
    void setEndGap(int gap);
    // Paints the bar in `colour` instead of the theme's primary colour.
    void setBackground(const QColor &colour);

signals:
    void backRequested();

private:
    QHBoxLayout *m_layout;
    QLabel *m_title;
};

// A text button for the title bar's right end: white on the bar's colour, its icon before its
// text, which is also its accessible name.
QToolButton *makeTitleBarTextButton(const QString &text, IconName icon, const QString &objectName);
