/*
 * Puts invoices straight into a data folder's database through the repositories, without an HTTP
 * request. Both public functions pass a callback to writeInvoices, which builds a default invoice
 * for each index, lets the callback change it, adds it and collects its id. A batch is committed
 * once, after its last invoice. The company must already be in the database.
 */
#include "support/seed.h"

#include "store/accounts.h"
#include "store/invoices.h"
#include "store/open_store.h"

#include <atomic>
#include <functional>
#include <stdexcept>

namespace {

// Writes `count` invoices, each made by `make` from a sale of one article, in one transaction.
std::vector<long long> writeInvoices(const DataFolder &data, const std::string &companyIfu,
                                     std::size_t count,
                                     const std::function<void(std::size_t, Invoice &)> &make)
{
    const auto database = openStore(data.databaseUrl(), data.database());
    auto connection = database->connection();
    Transaction transaction(*connection);
    // The company's id, name and IFU go into each invoice, so an unknown IFU throws here, before
    // anything is added.
    const auto company = AccountRepository(*connection).companyByIfu(companyIfu);
    if (!company)
        throw std::runtime_error("no company " + companyIfu);
    InvoiceRepository invoices(*connection);
    std::vector<long long> ids;
    for (std::size_t i = 0; i < count; ++i) {
        Invoice invoice;
        invoice.companyId = company->id;
        invoice.type = "FV";
        invoice.status = "awaiting_confirmation";
        invoice.createdAt = "2024-03-05T09:07:44Z";
        invoice.companyName = company->name;
        invoice.ifu = company->ifu;
        // Grows by one per invoice (1000, 1001, 1002 for three), and stays so even when a callback
        // replaces the request.
        invoice.estimatedTotal = 1000 + static_cast<long long>(i);
        invoice.request = {
            {"type", "FV"},
            {"ifu", company->ifu},
            {"operator", {{"name", "Op"}}},
            {"items",
             Json::array(
                 {{{"name", "Article"}, {"price", 1000}, {"quantity", 1.0}, {"taxGroup", "B"}}})},
            {"payment", Json::array()}};
        // Runs after the defaults, so that the callback can override them, and before the key and
        // the digest, which it therefore cannot change.
        make(i, invoice);
        // Unique across calls too: a folder may be seeded more than once.
        static std::atomic<long long> keys{0};
        // The count lives as long as the process: the first invoice gets seed-1, and a second
        // batch goes on from there.
        invoice.idempotencyKey = "seed-" + std::to_string(++keys);
        invoice.requestDigest = "seed";
        invoices.add(invoice);
        ids.push_back(invoice.id);
    }
    transaction.commit();
    return ids;
}

} // namespace

std::vector<long long> seedInvoices(const DataFolder &data, const std::string &companyIfu,
                                    const std::vector<std::string> &statuses, const Json &request)
{
    return writeInvoices(data, companyIfu, statuses.size(), [&](std::size_t i, Invoice &invoice) {
        invoice.status = statuses[i];
        // A given request replaces the default envelope whole, its type and IFU included, while
        // the invoice's own type stays FV.
        if (!request.is_null())
            invoice.request = request;
    });
}

std::vector<long long> seedDetailedInvoices(const DataFolder &data, const std::string &companyIfu,
                                            const std::vector<SeedInvoice> &invoices)
{
    return writeInvoices(data, companyIfu, invoices.size(), [&](std::size_t i, Invoice &invoice) {
        const auto &seed = invoices[i];
        invoice.status = seed.status;
        invoice.type = seed.type;
        // The type is held both in the invoice and in its envelope, so both are set to keep them
        // in agreement.
        invoice.request["type"] = seed.type;
        invoice.createdAt = seed.createdAt;
        if (!seed.client.is_null())
            invoice.request["client"] = seed.client;
        if (!seed.code.empty())
            invoice.dgiResponses["confirmation"] = {{"codeMECeFDGI", seed.code}};
    });
}
