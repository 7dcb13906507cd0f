#pragma once

#include "model/json.h"

#include <QString>

// One means of payment of the invoice form. `type` is set by its choice list and holds one of
// `paymentKinds()` or ""; `amount` is the text bound to its input, as typed.
class PaymentItemState
{
public:
    QString type;
    QString amount; // whole FCFA; "," may separate the thousands

    // A row is sent only when both its kind and its amount, trimmed, are filled in.
    bool isComplete() const;

    // The payment map: "name" (the kind code), then "amount" (a JSON integer).
    // Throws ConversionError when the amount does not read.
    Json toMap() const;

    // Releases the texts; called when the row is removed and when the form closes.
    void dispose();
    bool isDisposed() const { return m_disposed; }

private:
    bool m_disposed = false;
};
