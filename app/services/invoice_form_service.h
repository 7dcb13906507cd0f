#pragma once

#include "model/invoice_type.h"
#include "model/json.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class InvoiceService;

// The last check of an invoice before its local simulation. Holds the invoice form's own
// InvoiceService and nothing else; it may be called any number of times.
class InvoiceFormService
{
public:
    explicit InvoiceFormService(InvoiceService &invoiceService) : m_invoiceService(invoiceService)
    {}

    // Refuses with {"valid": false, "error": message} when the seller's IFU is not 13 characters
    // long, when there is no article, or when a credit note's reference is absent or not 24
    // characters long (checked in that order). Otherwise yields the result map of
    // `InvoiceService::simulateLocaly` unchanged, given the type's code and the reference only
    // for a credit note. `items` and `payments` are lists of maps already converted by the rows.
    QCoro::Task<Json> validateForm(QString sellerIfu, Json items, QString operatorName,
                                   Json payments, std::optional<QString> reference,
                                   InvoiceType type);

private:
    InvoiceService &m_invoiceService;
};
