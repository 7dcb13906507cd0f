#pragma once

#include "authority/tax_rules.h"
#include "store/invoice_filter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Connection;

// The confirmed invoices of one type over a period: how many, and the sums of the authority's
// figures (its "total" in figures.total).
struct ConfirmedTotals
{
    std::string type;
    std::int64_t count = 0;
    TaxFigures figures;
};

// One invoice as the export lists it. The authority's figures are absent when it gave none.
struct InvoiceLine
{
    std::int64_t id = 0;
    std::string createdAt;
    std::string type;
    std::string status;
    std::string code; // MECeF/DGI
    std::string buyerName;
    std::string buyerIfu;
    std::int64_t total = 0;                            // the authority's, else the estimate
    std::optional<std::array<std::int64_t, 6>> groups; // A..F
    std::optional<std::int64_t> aib;
    std::string reference; // of a credit note
};

// Reads for the company's reports. Every read takes the company.
class InvoiceReports
{
public:
    explicit InvoiceReports(Connection &connection) : m_db(connection) {}

    // The confirmed invoices whose "confirmedAt" is from `from` (included) to `before`
    // (excluded), ISO 8601 UTC, an open end when not given: one entry per type that has any.
    std::vector<ConfirmedTotals> confirmedTotals(std::int64_t companyId,
                                                 const std::optional<std::string> &from,
                                                 const std::optional<std::string> &before);

    // Up to `limit` of the invoices that the filter picks, newest first, from the one before
    // `beforeId` (from the newest when not given): the export reads them a batch at a time.
    std::vector<InvoiceLine> lines(std::int64_t companyId, const InvoiceFilter &filter,
                                   std::optional<std::int64_t> beforeId, std::int64_t limit);

private:
    Connection &m_db;
};
