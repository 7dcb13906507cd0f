#pragma once

#include "model/json.h"
#include "ui/icons.h"

#include <QColor>
#include <QString>

// What the history shows of one invoice record, read once when the record arrives.
struct InvoiceCard
{
    QString identifier; // "invoice-" and the id: "invoice-42", how automation finds the card
    QString title;      // the type (or "Facture"), " · #", the id: "FV · #42"
    QString subtitle;   // the creation date, " · ", the status's history label
    QString uid;        // "UID : " and the authority's request id, or empty (a two-line card)
    QString amount;     // the total to show with " FCFA", or empty when it is not a number
    IconName icon;      // a verified badge (confirmed), a cancel sign (cancelled), else a receipt
    QColor colour;      // the status's history colour
};

InvoiceCard invoiceCard(const Json &record);
