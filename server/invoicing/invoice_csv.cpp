/*
 * Appends invoices as CSV cells to the caller's string, the header in one call and each invoice in
 * another; titles and cells match by position alone, so a column must change in both functions.
 */
#include "invoicing/invoice_csv.h"

#include "core/csv_line.h"
#include "core/local_dates.h"
#include "invoicing/invoice_statuses.h"

void appendInvoiceCsvHeader(std::string &out)
{
    CsvLine header(out);
    for (const char *title : {"Date", "Type", "Numéro", "Code MECeF/DGI", "État", "Client",
                              "IFU du client", "Total", "Groupe A", "Groupe B", "Groupe C",
                              "Groupe D", "Groupe E", "Groupe F", "AIB", "Référence"})
        header.text(title);
    header.end();
}

void appendInvoiceCsvLine(std::string &out, const InvoiceLine &line)
{
    CsvLine cells(out);
    cells.text(localDateTimeText(line.createdAt))
        .text(line.type)
        .number(line.id)
        .text(line.code)
        .text(statusLabel(line.status))
        .text(line.buyerName)
        .text(line.buyerIfu)
        .number(line.total);
    // Without the authority's amounts, six empty cells are still written, so that "AIB" and
    // "Référence" stay under their titles.
    for (std::size_t group = 0; group < 6; ++group)
        cells.number(line.groups ? std::optional((*line.groups)[group]) : std::nullopt);
    cells.number(line.aib).text(line.reference);
    cells.end();
}
