/*
 * Declares a screen that holds only widgets and display bookkeeping, while records and requests
 * belong to the state object. The child pointers are filled in by the constructor and its build
 * methods, and redraw() relies on all of them being set.
 */
#pragma once

#include "ui/screen.h"

class ClientListModel;
class ClientListView;
class ClientManagementScreenState;
class QLabel;
class QPushButton;
class QStackedWidget;
class SearchField;

// The client directory (search, add, edit, delete) and, in selection mode, the saved-client
// picker, which closes with the record clicked. Opened with a token.
class ClientManagementScreen : public Screen
{
    Q_OBJECT

public:
    ClientManagementScreen(const QString &apiBaseUrl, const QString &token, bool selectionMode,
                           QWidget *parent = nullptr);

    // The screen keeps ownership: these pointers are valid only as long as it exists.
    ClientManagementScreenState *state() const { return m_state; }
    ClientListModel *listModel() const { return m_model; }
    ClientListView *listView() const { return m_list; }

protected:
    void closeScreen() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildSearchField();
    QWidget *buildPages();
    void redraw();
    void search();
    void pick(const QModelIndex &index);
    void showRowMenu(const QModelIndex &index, const QPoint &position);
    void placeAddButton();

    ClientManagementScreenState *m_state;
    ClientListModel *m_model;
    ClientListView *m_list = nullptr;
    SearchField *m_search = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_busyPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QWidget *m_emptyPage = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_addButton = nullptr;
    // The revision of the records now in the model, -1 before the first fill.
    int m_shownRevision = -1;
    // Remembers across the busy page that the focus was on a page, until redraw() gives it back.
    bool m_pagesHadFocus = false;
};
