#pragma once

#include <QDate>
#include <QString>
#include <optional>

// What the listing and the export of the invoices pick; an empty member picks everything.
struct InvoiceFilter
{
    // One of the server's statuses ("confirmed", ...).
    std::optional<QString> status;
    // A MECeF/DGI code or part of one, an invoice id, a buyer's name or IFU; sent trimmed.
    QString search;
    // Local dates of creation, both included.
    std::optional<QDate> from;
    std::optional<QDate> to;
};
