#pragma once

#include "api/server_features.h"
#include "model/json.h"
#include "ui/screen.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <optional>

class ChoiceField;
class InvoiceHistoryScreenState;
class InvoiceListModel;
class InvoiceListView;
class ProgressRing;
class PullRefreshArea;
class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class SearchField;

// The company's invoices, newest first as the server gives them, 20 per page: a status filter,
// further pages on demand, a refresh (pull, F5 or the title bar's button) and, for each card,
// the invoice's detail. Opened from the home screen with a token; the detail gets the session's
// user record, server and token to act on the invoice, and a record it changes is shown
// changed here.
//
// One scrolling column holds the counter and the filter chips, the "no invoice" card, the
// cards (a list that is as tall as its cards) and the "Charger plus" button. Above the counter,
// as far as the server offers them: the search, the period, the export to CSV and the period's
// summary.
class InvoiceHistoryScreen : public Screen
{
    Q_OBJECT

public:
    // `features`: what the server is known to offer (nothing beyond the status filter unless
    // said); nothing to ask the server once the first page has loaded.
    InvoiceHistoryScreen(const Json &user, const QString &apiBaseUrl, const QString &token,
                         std::optional<ServerFeatures> features = ServerFeatures(),
                         QWidget *parent = nullptr);

    InvoiceHistoryScreenState *state() const { return m_state; }
    InvoiceListModel *listModel() const { return m_model; }
    InvoiceListView *listView() const { return m_list; }
    // The scrolling column of the list page.
    PullRefreshArea *listColumn() const { return m_column; }

protected:
    void closeScreen() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildPages();
    QWidget *buildHeader();
    QWidget *buildEmptyCard();
    QWidget *buildFooter();
    QPushButton *statusChip(const QString &label, const std::optional<QString> &status);
    // The search, the period, the export and the summary that the server offers, built once the
    // server has said so.
    QWidget *buildFilters(const ServerFeatures &features);
    QWidget *buildPeriodRow(const ServerFeatures &features);
    QWidget *buildExportPanel();
    void redraw();
    void redrawFilters();
    void redrawExport();
    void choosePeriod(int choice);
    QCoro::Task<> askChosenPeriod();
    void exportInvoices();
    QCoro::Task<> runExport(QString path);
    void openSummary();
    void placeLoadMoreRing();
    void refresh();
    void openInvoice(int invoice);

    struct Chip
    {
        QPushButton *button;
        std::optional<QString> status;
    };

    const Json m_user;
    InvoiceHistoryScreenState *m_state;
    InvoiceListModel *m_model;
    PullRefreshArea *m_column = nullptr;
    InvoiceListView *m_list = nullptr;
    QWidget *m_emptyCard = nullptr;
    QWidget *m_footer = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_busyPage = nullptr;
    QWidget *m_errorPage = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_refreshButton = nullptr;
    QVBoxLayout *m_headerColumn = nullptr;
    QWidget *m_filters = nullptr;
    SearchField *m_search = nullptr;
    ChoiceField *m_periodField = nullptr;
    QLabel *m_periodRange = nullptr;
    QPushButton *m_exportButton = nullptr;
    QWidget *m_exportPanel = nullptr;
    QLabel *m_exportText = nullptr;
    QProgressBar *m_exportProgress = nullptr;
    QLabel *m_count = nullptr;
    QButtonGroup *m_chipGroup = nullptr;
    QList<Chip> m_chips;
    QPushButton *m_loadMore = nullptr;
    ProgressRing *m_loadMoreRing = nullptr;
    // The control that had the keyboard focus when a load hid or disabled it.
    QPointer<QWidget> m_focusBeforeLoad;
};
