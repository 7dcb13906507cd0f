#pragma once

#include "api/invoice_service.h"
#include "model/period_summary.h"
#include "screens/invoice_history/history_period.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <optional>

class Screen;

// The period summary's state: the summary once loaded, or why it could not be. It owns the
// screen's InvoiceService.
class PeriodSummaryScreenState : public QObject
{
    Q_OBJECT

public:
    // `period`: nothing for all dates.
    PeriodSummaryScreenState(Screen *screen, const QString &apiBaseUrl, const QString &token,
                             std::optional<DatePeriod> period);

    bool loading() const { return m_loading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    const std::optional<PeriodSummary> &summary() const { return m_summary; }
    const std::optional<DatePeriod> &period() const { return m_period; }
    // "Du 01/03/2024 au 31/03/2024", or "Toutes les dates".
    QString periodTitle() const;

    // Loads the summary; refused while a load runs.
    QCoro::Task<> load();
    // Closes the service: a load in flight ends and its outcome is dropped.
    void close() { m_service.close(); }

signals:
    void changed();

private:
    QPointer<Screen> m_screen;
    InvoiceService m_service;
    std::optional<DatePeriod> m_period;
    bool m_loading = true;
    bool m_inFlight = false;
    std::optional<QString> m_errorMessage;
    std::optional<PeriodSummary> m_summary;
};
