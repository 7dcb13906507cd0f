/*
 * Reads a company's invoices in two ways: sums of the confirmed ones grouped by type, and a
 * descending list fetched in batches. Both join the figures from the left, so an invoice without
 * any still counts or appears. Results are read by column position, so each SELECT list and the
 * indexes below it must change together. The list leaves the choice of invoices to
 * InvoiceSelection, whose parameters come first.
 */
#include "store/invoice_reports.h"

#include "store/database.h"
#include "store/invoice_selection.h"

#include <limits>

std::vector<ConfirmedTotals>
InvoiceReports::confirmedTotals(std::int64_t companyId, const std::optional<std::string> &from,
                                const std::optional<std::string> &before)
{
    // The confirmed invoices of the period come from their own index; their figures are a row
    // of whole numbers each (0 for an invoice without them). SQLite's sums of integers are
    // exact, and fail rather than overflow.
    std::string sql = "SELECT i.type, count(*), coalesce(sum(i.dgi_total), 0), "
                      "coalesce(sum(f.taa), 0), coalesce(sum(f.tab), 0), coalesce(sum(f.tac), 0), "
                      "coalesce(sum(f.tad), 0), coalesce(sum(f.tae), 0), coalesce(sum(f.taf), 0), "
                      "coalesce(sum(f.hab), 0), coalesce(sum(f.vab), 0), coalesce(sum(f.had), 0), "
                      "coalesce(sum(f.vad), 0), coalesce(sum(f.ts), 0), coalesce(sum(f.aib), 0) "
                      "FROM invoices AS i LEFT JOIN invoice_figures AS f ON f.invoice_id = i.id "
                      "WHERE i.company_id = ?1 AND i.status = 'confirmed'";
    // The numbers stay fixed whichever ends are given: with only `before`, the SQL holds ?1 and
    // ?3. The same tests guard the bindings below.
    if (from)
        sql += " AND i.confirmed_at >= ?2";
    if (before)
        sql += " AND i.confirmed_at < ?3";
    sql += " GROUP BY i.type ORDER BY i.type";
    auto rows = m_db.prepare(sql);
    rows.bind(1, companyId);
    if (from)
        rows.bind(2, *from);
    if (before)
        rows.bind(3, *before);
    std::vector<ConfirmedTotals> found;
    while (rows.step()) {
        ConfirmedTotals totals;
        totals.type = rows.text(0);
        totals.count = rows.int64(1);
        auto &figures = totals.figures;
        figures.total = rows.int64(2);
        // Columns 3 to 8 are taa to taf in order, so group 0 is taa and group 5 is taf.
        for (int group = 0; group < 6; ++group)
            figures.groups[static_cast<std::size_t>(group)] = rows.int64(3 + group);
        figures.hab = rows.int64(9);
        figures.vab = rows.int64(10);
        figures.had = rows.int64(11);
        figures.vad = rows.int64(12);
        figures.ts = rows.int64(13);
        figures.aib = rows.int64(14);
        found.push_back(std::move(totals));
    }
    return found;
}

// The inner query picks up to `limit` ids from invoice_search, and the outer one reads the full
// rows for those alone. Passing the last id of one batch as `beforeId` starts the next just below
// it, with no offset to count through.
std::vector<InvoiceLine> InvoiceReports::lines(std::int64_t companyId, const InvoiceFilter &filter,
                                               std::optional<std::int64_t> beforeId,
                                               std::int64_t limit)
{
    const InvoiceSelection selection(filter, m_db.kind());
    const auto limitAt = std::to_string(InvoiceSelection::firstFreeParameter);
    const auto beforeAt = std::to_string(InvoiceSelection::firstFreeParameter + 1);
    // The JSON members read: SQLite's paths, or PostgreSQL's columns and paths.
    const bool postgres = m_db.kind() == StoreKind::postgres;
    // Both variants give the code, name and IFU as three columns in that order, so the positions
    // read below hold for either store.
    const std::string members = postgres
        ? "i.confirmation_code, i.request::jsonb #>> '{client,name}', "
          "i.request::jsonb #>> '{client,ifu}', "
        : "json_extract(i.dgi_responses, '$.confirmation.codeMECeFDGI'), "
          "json_extract(i.request, '$.client.name'), json_extract(i.request, '$.client.ifu'), ";
    const std::string reference =
        postgres ? "i.reference " : "json_extract(i.request, '$.reference') ";
    // The outer ORDER BY is needed although the inner one sorts: IN only tests membership and
    // passes on no order.
    auto rows =
        m_db.prepare("SELECT i.id, i.created_at, i.type, i.status, " + members
                     + "coalesce(i.dgi_total, i.estimated_total), "
                       "CASE WHEN f.invoice_id IS NULL THEN 0 ELSE 1 END, "
                       "f.taa, f.tab, f.tac, f.tad, f.tae, f.taf, f.aib, "
                     + reference
                     + "FROM invoices AS i LEFT JOIN invoice_figures AS f ON f.invoice_id = i.id "
                       "WHERE i.id IN (SELECT id FROM invoice_search WHERE "
                     + selection.condition() + " AND id < ?" + beforeAt
                     + " ORDER BY id DESC LIMIT ?" + limitAt + ") ORDER BY i.id DESC");
    // ?1 to ?8 belong to the selection; ?9 is the limit and ?10 the upper id. Without `beforeId`,
    // the largest 64-bit value stands in, so the SQL text stays the same for the first batch.
    selection.bind(rows, companyId);
    rows.bind(InvoiceSelection::firstFreeParameter, limit)
        .bind(InvoiceSelection::firstFreeParameter + 1,
              beforeId.value_or(std::numeric_limits<std::int64_t>::max()));
    std::vector<InvoiceLine> found;
    while (rows.step()) {
        InvoiceLine line;
        line.id = rows.int64(0);
        line.createdAt = rows.text(1);
        line.type = rows.text(2);
        line.status = rows.text(3);
        line.code = rows.text(4);
        line.buyerName = rows.text(5);
        line.buyerIfu = rows.text(6);
        line.total = rows.int64(7);
        // Column 8 tells whether a figures row was joined. Without one, columns 9 to 15 are NULL,
        // and leaving the members unset keeps absent figures distinct from zeros.
        if (rows.int64(8) != 0) {
            line.groups.emplace();
            for (int group = 0; group < 6; ++group)
                (*line.groups)[static_cast<std::size_t>(group)] = rows.int64(9 + group);
            line.aib = rows.int64(15);
        }
        line.reference = rows.text(16);
        found.push_back(std::move(line));
    }
    return found;
}
