#pragma once

#include "ui/screen.h"

#include <QList>
#include <QPointer>
#include <optional>

class InvoiceHistoryScreenState;
class InvoiceListModel;
class InvoiceListView;
class ProgressRing;
class QButtonGroup;
class QLabel;
class QPushButton;
class QStackedWidget;

// The company's invoices, newest first as the server gives them, 20 per page: a status filter,
// further pages on demand, a refresh (pull, F5 or the title bar's button) and, for each card,
// the invoice's detail. Opened from the home screen with a token.
class InvoiceHistoryScreen : public Screen
{
    Q_OBJECT

public:
    InvoiceHistoryScreen(const QString &apiBaseUrl, const QString &token,
                         QWidget *parent = nullptr);

    InvoiceHistoryScreenState *state() const { return m_state; }
    InvoiceListModel *listModel() const { return m_model; }
    InvoiceListView *listView() const { return m_list; }

protected:
    void closeScreen() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildPages();
    QWidget *buildHeader();
    QWidget *buildEmptyCard();
    QWidget *buildFooter();
    QPushButton *statusChip(const QString &label, const std::optional<QString> &status);
    void redraw();
    void showRow(int row, bool shown);
    void placeLoadMoreRing();
    void refresh();
    void openInvoice(int invoice);

    struct Chip
    {
        QPushButton *button;
        std::optional<QString> status;
    };

    InvoiceHistoryScreenState *m_state;
    InvoiceListModel *m_model;
    InvoiceListView *m_list = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_busyPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_retry = nullptr;
    QLabel *m_count = nullptr;
    QButtonGroup *m_chipGroup = nullptr;
    QList<Chip> m_chips;
    QPushButton *m_loadMore = nullptr;
    ProgressRing *m_loadMoreRing = nullptr;
    // The control that had the keyboard focus when a load hid or disabled it.
    QPointer<QWidget> m_focusBeforeLoad;
};
