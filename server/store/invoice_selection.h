#pragma once

#include "store/database.h"
#include "store/invoice_filter.h"

#include <cstdint>
#include <string>

class Statement;

// The SQL condition that picks a company's invoices by a filter, over the columns of the table
// invoice_search (id, company_id, status, type, created_at, search_text), with the parameters
// ?1 to ?8 bound by bind(). Statements that use it number their own parameters from
// firstFreeParameter on. Only the clauses of the filter's members are written, so that each
// combination gets a plan of its own; a search is driven by the trigram index (SQLite's FTS5
// table, or PostgreSQL's pg_trgm index), unless a short period picks fewer invoices.
class InvoiceSelection
{
public:
    static constexpr int firstFreeParameter = 9;

    InvoiceSelection(const InvoiceFilter &filter, StoreKind store);

    const std::string &condition() const { return m_condition; }
    void bind(Statement &statement, std::int64_t companyId) const;

private:
    const InvoiceFilter &m_filter;
    // What ?6 finds in the trigram index: FTS5 trigrams, or a LIKE pattern.
    std::string m_indexed;
    std::string m_condition;
};
