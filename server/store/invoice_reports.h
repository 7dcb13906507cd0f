#pragma once

#include "authority/tax_rules.h"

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

private:
    Connection &m_db;
};
