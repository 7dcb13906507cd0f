#include "api/invoice_export.h"

#include "api/invoice_filter_params.h"
#include "core/csv_line.h"
#include "http/authentication.h"
#include "http/http_server.h"
#include "http/json_response.h"
#include "invoicing/invoice_csv.h"
#include "store/database.h"
#include "store/invoice_reports.h"

namespace {

// Invoices read from the store at once.
constexpr std::int64_t batchSize = 100;
// A piece is given once it holds this much: a line more keeps it within a streamed piece.
constexpr std::size_t pieceBytes = HttpServer::streamPieceBytes / 2;

// The pieces of the file, each read when it is asked for: one batch of invoices after the last
// one given, so that nothing is held between two pieces but where the export stands.
class InvoiceCsvStream
{
public:
    InvoiceCsvStream(Database &database, std::int64_t companyId, InvoiceFilter filter)
        : m_database(database), m_companyId(companyId), m_filter(std::move(filter))
    {}

    std::string operator()()
    {
        std::string piece;
        if (!m_started) {
            piece += utf8ByteOrderMark;
            appendInvoiceCsvHeader(piece);
            m_started = true;
        }
        while (!m_finished && piece.size() < pieceBytes) {
            auto connection = m_database.connection();
            const auto lines =
                InvoiceReports(*connection).lines(m_companyId, m_filter, m_lastId, batchSize);
            m_finished = lines.size() < static_cast<std::size_t>(batchSize);
            for (const auto &line : lines) {
                appendInvoiceCsvLine(piece, line);
                m_lastId = line.id;
                if (piece.size() >= pieceBytes) {
                    // The rest of the batch is read again for the next piece.
                    m_finished = false;
                    break;
                }
            }
        }
        return piece;
    }

private:
    Database &m_database;
    std::int64_t m_companyId;
    InvoiceFilter m_filter;
    std::optional<std::int64_t> m_lastId;
    bool m_started = false;
    bool m_finished = false;
};

void exportInvoices(Database &database, const HttpRequest &request, HttpResponse &response,
                    const Session &session)
{
    auto filter = invoiceFilterParams(request);
    if (const auto *message = std::get_if<std::string>(&filter))
        return sendError(response, 400, *message);
    response.status = 200;
    response.setHeader("Content-Disposition", "attachment; filename=\"factures.csv\"");
    response.setStream(
        InvoiceCsvStream(database, session.companyId, std::get<InvoiceFilter>(std::move(filter))),
        "text/csv; charset=utf-8");
}

} // namespace

void addInvoiceExportRoute(Router &router, ServerContext &context)
{
    router.add("GET", "/api/v1/invoices/export",
               context.authenticator.guard([&database = context.database](
                                               const HttpRequest &request, HttpResponse &response,
                                               const PathParams &, const Session &session) {
                   exportInvoices(database, request, response, session);
               }));
}
