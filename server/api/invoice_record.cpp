/*
 * Builds the JSON object of a stored invoice, in a fixed member order that ordered_json preserves.
 */
#include "api/invoice_record.h"

namespace fiscadesk::api {
namespace {

// An empty optional becomes an explicit null, so the member is still present in the record. Both
// branches are spelled as ordered_json because the conditional operator needs a common type.
template <class T>
nlohmann::ordered_json orNull(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json invoiceRecord(const store::Invoice& invoice) {
    return nlohmann::ordered_json{
        {"id", invoice.id},
        {"type", invoice.type},
        {"status", invoice.status},
        {"createdAt", invoice.createdAt},
        {"confirmedAt", orNull(invoice.confirmedAt)},
        {"companyName", invoice.companyName},
        {"ifu", invoice.ifu},
        {"dgiUid", orNull(invoice.dgiUid)},
        {"estimatedTotal", invoice.estimatedTotal},
        {"dgiTotal", orNull(invoice.dgiTotal)},
        {"reconciliation", invoice.reconciliation},
        {"request", invoice.request},
        {"dgiResponses", invoice.dgiResponses},
    };
}

}  // namespace fiscadesk::api
