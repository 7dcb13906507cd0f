// The server's checks of an invoice envelope: an envelope is either refused with French texts,
// or accepted, and then its estimate can be computed and the store writes it and reads it back
// unchanged. Input: the request's body.
#include "authority/tax_rules.h"
#include "fuzz_support.h"
#include "invoicing/envelope_validation.h"
#include "invoicing/reconciliation.h"
#include "server_request.h"
#include "server_store.h"
#include "store/invoices.h"

namespace {

// The credit notes' references that the company knows: those that start with a letter.
bool isKnownReference(const std::string &code)
{
    return !code.empty() && std::isalpha(static_cast<unsigned char>(code[0]));
}

void checkStored(const Json &envelope, std::int64_t estimate)
{
    FuzzStore &store = FuzzStore::instance();
    Transaction transaction(store.connection());
    InvoiceRepository invoices(store.connection());
    Invoice invoice;
    invoice.companyId = store.companyId();
    invoice.type = envelope["type"];
    invoice.status = "submitting";
    invoice.createdAt = "2024-03-05T09:07:44Z";
    invoice.companyName = "Entreprise Fuzz";
    invoice.ifu = FuzzStore::companyIfu;
    invoice.estimatedTotal = estimate;
    invoice.request = envelope;
    invoice.idempotencyKey = "fuzz";
    invoice.requestDigest = "fuzz";
    invoices.add(invoice);

    const auto text = invoices.recordJson(store.companyId(), invoice.id);
    require(text.has_value(), "a stored invoice is found again");
    const Json record = Json::parse(*text, nullptr, false);
    require(record.is_object() && record.value("request", Json()) == envelope,
            "the stored record holds the envelope as sent");
    require(invoices.find(store.companyId(), invoice.id)->request == envelope,
            "the stored invoice reads back with its envelope");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto envelope = readBody(inputText(data, size)).object;
    if (!envelope)
        return 0;

    const auto problems = validateEnvelope(*envelope, FuzzStore::companyIfu, isKnownReference);
    if (!problems.empty()) {
        requireRefusalDetails(problems);
        return 0;
    }

    const std::int64_t estimate = estimateTotal(*envelope);
    const Json figures = computeTaxFigures((*envelope)["items"], aibGroup(*envelope)).toJson();
    const Json compared = reconcile(*envelope, estimate, figures);
    require(compared["mismatches"].empty() == (figures["total"] == estimate),
            "mismatches are listed exactly when the totals differ");
    checkStored(*envelope, estimate);
    return 0;
}
