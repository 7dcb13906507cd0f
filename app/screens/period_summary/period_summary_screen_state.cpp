/*
 * Loads the summary of one period from the state's own service and announces each step with
 * `changed()`: once when a load starts and once when it ends. The outcome is gathered in locals
 * while the coroutine waits, and reaches the members only if both this state and its screen are
 * still there.
 */
#include "screens/period_summary/period_summary_screen_state.h"

#include "api/failures.h"
#include "api/period_summary_reader.h"
#include "ui/screen.h"

PeriodSummaryScreenState::PeriodSummaryScreenState(Screen *screen, const QString &apiBaseUrl,
                                                   const QString &token,
                                                   std::optional<DatePeriod> period)
    : QObject(screen), m_screen(screen), m_service(apiBaseUrl, token), m_period(period)
{}

QString PeriodSummaryScreenState::periodTitle() const
{
    return m_period ? periodText(*m_period) : periodChoiceLabel(PeriodChoice::allDates);
}

QCoro::Task<> PeriodSummaryScreenState::load()
{
    // `m_loading` is already true before the first load, so it could not serve as this guard.
    if (m_inFlight)
        co_return;
    m_inFlight = true;
    m_loading = true;
    m_errorMessage.reset();
    emit changed();

    // These guarded pointers live in the coroutine's frame: after the wait they can be tested even
    // if this object has been destroyed, when reading a member would not be allowed.
    const QPointer<PeriodSummaryScreenState> self(this);
    const QPointer<Screen> screen = m_screen;
    std::optional<PeriodSummary> summary;
    std::optional<QString> message;
    try {
        QCoro::Task<Json> asking =
            m_service.periodSummary(m_period ? std::optional(m_period->from) : std::nullopt,
                                    m_period ? std::optional(m_period->to) : std::nullopt);
        const Json result = co_await std::move(asking);
        if (jsonString(result, "status") == QStringLiteral("success")) {
            summary = readPeriodSummary(jsonMember(result, "summary"));
        } else {
            const QString text = jsonMemberText(result, "message");
            message = text.isEmpty() ? QStringLiteral("Impossible de charger le résumé.") : text;
        }
    } catch (const std::exception &error) {
        message = QStringLiteral("Erreur lors du chargement du résumé : ") + failureText(error);
    }
    if (!self || !stillShown(screen))
        co_return;
    // A failed load leaves `summary` empty, so it also clears what an earlier load had shown.
    m_summary = std::move(summary);
    m_errorMessage = std::move(message);
    m_loading = false;
    // Lowered before the signal, so that a slot may start another load at once.
    m_inFlight = false;
    emit changed();
}
