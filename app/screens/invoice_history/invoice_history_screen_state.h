#pragma once

#include "api/invoice_service.h"
#include "api/server_features.h"
#include "model/json.h"
#include "model/packed_json.h"
#include "screens/invoice_history/history_period.h"
#include "screens/invoice_history/invoice_card.h"
#include "screens/invoice_history/invoice_export.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <deque>
#include <optional>

class Screen;

// The invoice history's mutable state: the records loaded so far (pages appended in turn) with
// their cards, the two load flags, the paging of the last answer, the status filter and why the
// last load failed; the search and the period, where the server offers them. It owns the
// screen's InvoiceService.
class InvoiceHistoryScreenState : public QObject
{
    Q_OBJECT

public:
    // `features`: what the server is known to offer; nothing to ask it when the screen opens.
    InvoiceHistoryScreenState(Screen *screen, const QString &apiBaseUrl, const QString &token,
                              std::optional<ServerFeatures> features);

    // The records loaded, in the order received; kept while an error hides them.
    int invoiceCount() const { return int(m_invoices.size()); }
    // The record at `index` as received.
    Json invoice(int index) const;
    // What the list shows of each record loaded, in the same order.
    const std::deque<InvoiceCard> &cards() const { return m_cards; }
    // Grows each time the records are emptied or replaced (not when a page is appended), so that
    // a view can tell a new list from a longer one.
    int invoicesRevision() const { return m_invoicesRevision; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    int page() const { return m_page; }
    int totalPages() const { return m_totalPages; }
    int total() const { return m_total; }
    const std::optional<QString> &selectedStatus() const { return m_selectedStatus; }
    bool hasMorePages() const { return m_page < m_totalPages; }
    const ServerFeatures &features() const { return m_features; }
    // The search in force (trimmed), empty for none.
    const QString &search() const { return m_search; }
    PeriodChoice periodChoice() const { return m_periodChoice; }
    const std::optional<DatePeriod> &period() const { return m_period; }
    // What every page request picks: the status, and the search and the period that the server
    // offers.
    InvoiceFilter filter() const;

    // The first load, then, unless they were given, what the server offers (GET server-info,
    // once): none when it refuses or fails.
    QCoro::Task<> start();

    // Loads page 1 again (`reset`) or the next page. Refused while a next-page load runs, and
    // a next page is refused while any load runs. When first-page loads cross, only the answer
    // of the last one started is applied.
    QCoro::Task<> loadInvoices(bool reset = false);
    // Changes the filter (nothing for all statuses), empties the list and loads page 1. Does
    // nothing when the filter is already that one. A next-page load of the former filter still
    // running is dropped.
    QCoro::Task<> selectStatus(std::optional<QString> status);
    // Searches `text` (trimmed; empty for none): empties the list and loads page 1, even for
    // the search in force, which is then run again.
    QCoro::Task<> searchFor(QString text);
    // Changes the period (nothing for all dates), empties the list and loads page 1. Does
    // nothing when it is already that one.
    QCoro::Task<> selectPeriod(PeriodChoice choice, std::optional<DatePeriod> period);

    // The export to CSV of what the filters pick, one at a time.
    InvoiceExport *invoiceExport() const { return m_export; }
    // Exports what the filters pick now to `path`; the notice that says how it ended, nothing
    // when an export already runs (see InvoiceExport::run).
    QCoro::Task<std::optional<QString>> exportTo(QString path);

    // Puts `record` in place of the record loaded with the same "id" and remakes its card;
    // returns its place, or nothing when no record loaded has that id.
    std::optional<int> replaceInvoice(const Json &record);

    const QString &apiBaseUrl() const { return m_service.baseUrl(); }
    QString token() const { return m_service.token().value_or(QString()); }

    // Closes the service: requests in flight end and their outcome is dropped.
    void close();

signals:
    void changed();

private:
    // True while the state and its screen are still there after a wait. Static: after a wait,
    // nothing may be called on a state that may be gone.
    static bool stillOpen(const QPointer<InvoiceHistoryScreenState> &self);
    // Applies a successful answer; a pagination member that is not an integer is a failure,
    // returned as its text, and then nothing is changed.
    std::optional<QString> applyPage(Json result, bool reset);
    // Empties the list, drops a next-page load on its way and loads page 1 of the new filter.
    QCoro::Task<> restart();

    QPointer<Screen> m_screen;
    InvoiceService m_service;
    // Each record packed (ten thousand invoices hold a few megabytes), which reads back to the
    // same value. Deques: appending a page never moves what is already there.
    mutable JsonPacker m_packer;
    std::deque<std::string> m_invoices;
    std::deque<InvoiceCard> m_cards;
    int m_invoicesRevision = 0;
    bool m_loading = true;
    bool m_loadingMore = false;
    std::optional<QString> m_errorMessage;
    int m_page = 0;
    int m_totalPages = 0;
    int m_total = 0;
    std::optional<QString> m_selectedStatus;
    QString m_search;
    PeriodChoice m_periodChoice = PeriodChoice::allDates;
    std::optional<DatePeriod> m_period;
    ServerFeatures m_features;
    bool m_askFeatures;
    InvoiceExport *m_export;
    int m_loadGeneration = 0;
};
