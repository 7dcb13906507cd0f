#include "api/invoice_listing.h"

#include "api/invoice_filter_params.h"
#include "http/authentication.h"
#include "http/json_response.h"
#include "store/database.h"
#include "store/invoices.h"

#include <charconv>
#include <semaphore>

namespace {

constexpr std::int64_t defaultPerPage = 20;
constexpr std::int64_t maxPerPage = 100;

// The query parameter as an integer within [low, high]; `fallback` when it is absent;
// nothing when it is present but not such an integer.
std::optional<std::int64_t> integerParam(const HttpRequest &request, const char *name,
                                         std::int64_t fallback, std::int64_t low, std::int64_t high)
{
    if (!request.hasParam(name))
        return fallback;
    const std::string text = request.param(name);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text[0] == '-' || error != std::errc() || end != text.data() + text.size()
        || value < low || value > high)
        return std::nullopt;
    return value;
}

// One of the few pages built at once, held for the life of the object.
class PageBuildSlot
{
public:
    PageBuildSlot() { s_slots.acquire(); }
    ~PageBuildSlot() { s_slots.release(); }
    PageBuildSlot(const PageBuildSlot &) = delete;
    PageBuildSlot &operator=(const PageBuildSlot &) = delete;

private:
    static inline std::counting_semaphore<> s_slots{4};
};

void listInvoices(Database &database, const HttpRequest &request, HttpResponse &response,
                  const Session &session)
{
    const auto page = integerParam(request, "page", 1, 1, 1'000'000'000);
    if (!page)
        return sendError(response, 400,
                         "Paramètre « page » invalide : entier à partir de 1 attendu.");
    const auto perPage = integerParam(request, "perPage", defaultPerPage, 1, maxPerPage);
    if (!perPage)
        return sendError(response, 400,
                         "Paramètre « perPage » invalide : entier de 1 à 100 attendu.");
    auto filter = invoiceFilterParams(request);
    if (const auto *message = std::get_if<std::string>(&filter))
        return sendError(response, 400, *message);
    const auto &chosen = std::get<InvoiceFilter>(filter);

    // Pages are built a few at a time: a page of the longest invoices is several megabytes,
    // and many built at once would take that many times the memory.
    const PageBuildSlot slot;
    auto connection = database.connection();
    InvoicePage found;
    {
        // The page and the count describe the same moment.
        ReadTransaction snapshot(*connection);
        found = InvoiceRepository(*connection)
                    .page(session.companyId, chosen, *perPage, (*page - 1) * *perPage);
    }
    const auto &records = found.records;
    const auto total = found.total;

    // The records are JSON texts already: they are joined, not parsed again.
    std::size_t length = 200;
    for (const auto &record : records)
        length += record.size() + 1;
    std::string body;
    body.reserve(length);
    body += R"({"data":[)";
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0)
            body += ',';
        body += records[i];
    }
    body += R"(],"pagination":)";
    body += Json{{"page", *page},
                 {"perPage", *perPage},
                 {"total", total},
                 {"totalPages", (total + *perPage - 1) / *perPage}}
                .dump();
    body += '}';
    response.status = 200;
    response.setContent(body, "application/json");
}

} // namespace

void addInvoiceListingRoute(Router &router, ServerContext &context)
{
    router.add("GET", "/api/v1/invoices",
               context.authenticator.guard([&database = context.database](
                                               const HttpRequest &request, HttpResponse &response,
                                               const PathParams &, const Session &session) {
                   listInvoices(database, request, response, session);
               }));
}
