#pragma once

#include "model/json.h"

#include <QString>

// One article line of the invoice form. Every field is the text bound to its input, as typed;
// `taxGroup` is set by its choice list and holds one of the letters of `taxGroups()`.
class InvoiceItemState
{
public:
    QString name;
    QString price;                          // whole FCFA; "," may separate the thousands
    QString quantity = QStringLiteral("1"); // a decimal number with a decimal point
    QString taxGroup = QStringLiteral("A");
    QString taxSpecific; // whole FCFA, optional, no separators
    QString code;        // optional

    // The article map sent to the server, keys in this order: "name" (as typed), "price" (a JSON
    // integer), "quantity" (always a JSON real: "2" gives 2.0), "taxGroup", then "taxSpecific"
    // (a JSON integer) and "code" only when their texts are not empty.
    // Throws ConversionError when the price, quantity or specific tax does not read.
    Json toMap() const;

    // Releases the texts; called when the row is removed and when the form closes.
    void dispose();
    bool isDisposed() const { return m_disposed; }

private:
    bool m_disposed = false;
};
