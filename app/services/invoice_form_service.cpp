/*
 * Puts an invoice through the cheap local checks, then hands it to the service's simulation. A
 * refusal is returned as a result map rather than thrown, so callers read both outcomes in the
 * same way.
 */
#include "services/invoice_form_service.h"

#include "api/invoice_service.h"
#include "services/field_rules.h"

namespace {

Json refusal(const QString &message)
{
    Json map = Json::object();
    map["valid"] = false;
    map["error"] = toUtf8(message);
    return map;
}

} // namespace

// The arguments are taken by value: the coroutine's frame owns them, and they can be moved on to
// the simulation.
QCoro::Task<Json> InvoiceFormService::validateForm(QString sellerIfu, Json items,
                                                   QString operatorName, Json payments,
                                                   std::optional<QString> reference,
                                                   InvoiceType type)
{
    if (const auto message = sellerIfuRule(sellerIfu))
        co_return refusal(*message);
    if (!items.is_array() || items.empty())
        co_return refusal(QStringLiteral("Au moins un article est requis"));
    const bool creditNote = type == InvoiceType::fa || type == InvoiceType::ea;
    // Presence is tested before the length, since `*reference` may be read only when there is one.
    if (creditNote && (!reference || characterCount(*reference) != 24))
        co_return refusal(QStringLiteral("La référence de facture doit contenir 24 caractères"));

    // The simulation is asked for before the first suspension: nothing of this service is
    // touched once it is running.
    co_return co_await m_invoiceService.simulateLocaly(
        std::move(sellerIfu), invoiceTypeCode(type), std::move(items), std::move(operatorName),
        std::move(payments), creditNote ? std::move(reference) : std::nullopt);
}
