/*
 * Answers the summary of confirmed invoices over a period. The period is parsed from the query,
 * its bounds as instants select the totals of the session's company, and periodSummary shapes them
 * into JSON.
 */
#include "api/reports_endpoint.h"

#include "api/period_params.h"
#include "http/authentication.h"
#include "http/json_response.h"
#include "invoicing/period_summary.h"
#include "store/database.h"

namespace {

void summary(Database &database, const HttpRequest &request, HttpResponse &response,
             const Session &session)
{
    const auto asked = periodParams(request);
    // A bad period is answered before any connection is taken.
    if (const auto *message = std::get_if<std::string>(&asked))
        return sendError(response, 400, *message);
    const auto &period = std::get<Period>(asked);
    auto connection = database.connection();
    const auto totals = InvoiceReports(*connection)
                            .confirmedTotals(session.companyId, period.start(), period.end());
    // The summary receives the local dates as asked, not the instants used for the query.
    sendJson(response, 200, periodSummary(period.from, period.to, totals));
}

} // namespace

void addReportRoutes(Router &router, ServerContext &context)
{
    router.add("GET", "/api/v1/reports/summary",
               context.authenticator.guard(
                   [&database = context.database](
                       const HttpRequest &request, HttpResponse &response, const PathParams &,
                       const Session &session) { summary(database, request, response, session); }));
}
