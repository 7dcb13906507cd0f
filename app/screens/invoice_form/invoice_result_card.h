#pragma once

#include "model/json.h"

#include <QFrame>

// What came back from the last action of the invoice form, drawn from `result` alone: a card
// bordered in the colour of its "status", headed by its "message", holding what matters for that
// status (the local payload, the pending invoice's ids and totals, the security elements of a
// confirmed invoice, the details of a total mismatch). Every text in it can be selected with the
// mouse and the keyboard, and wraps within the width the card is given.
class InvoiceResultCard : public QFrame
{
    Q_OBJECT

public:
    explicit InvoiceResultCard(const Json &result, QWidget *parent = nullptr);
};
