#include "support/seed.h"

#include "store/accounts.h"
#include "store/database.h"
#include "store/invoices.h"

#include <atomic>
#include <stdexcept>

std::vector<long long> seedInvoices(const DataFolder &data, const std::string &companyIfu,
                                    const std::vector<std::string> &statuses, const Json &request)
{
    Database database(data.database());
    auto connection = database.connection();
    Transaction transaction(*connection);
    const auto company = AccountRepository(*connection).companyByIfu(companyIfu);
    if (!company)
        throw std::runtime_error("no company " + companyIfu);
    InvoiceRepository invoices(*connection);
    std::vector<long long> ids;
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        Invoice invoice;
        invoice.companyId = company->id;
        invoice.type = "FV";
        invoice.status = statuses[i];
        invoice.createdAt = "2024-03-05T09:07:44Z";
        invoice.companyName = company->name;
        invoice.ifu = company->ifu;
        invoice.estimatedTotal = 1000 + static_cast<long long>(i);
        invoice.request = {
            {"type", "FV"},
            {"ifu", company->ifu},
            {"operator", {{"name", "Op"}}},
            {"items",
             Json::array(
                 {{{"name", "Article"}, {"price", 1000}, {"quantity", 1.0}, {"taxGroup", "B"}}})},
            {"payment", Json::array()}};
        if (!request.is_null())
            invoice.request = request;
        // Unique across calls too: a folder may be seeded more than once.
        static std::atomic<long long> keys{0};
        invoice.idempotencyKey = "seed-" + std::to_string(++keys);
        invoice.requestDigest = "seed";
        invoices.add(invoice);
        ids.push_back(invoice.id);
    }
    transaction.commit();
    return ids;
}
