#pragma once

#include "store/invoice_filter.h"

#include <cstdint>
#include <string>

class Statement;

// The SQL condition that picks a company's invoices by a filter, over the columns of the table
// invoice_search (id, company_id, status, type, created_at, search_text), with the parameters
// ?1 to ?8 bound by bind(). Statements that use it number their own parameters from
// firstFreeParameter on. Only the clauses of the filter's members are written, so that each
// combination gets a plan of its own; a search is driven by the trigram index, unless a short
// period picks fewer invoices.
class InvoiceSelection
{
public:
    static constexpr int firstFreeParameter = 9;

    explicit InvoiceSelection(const InvoiceFilter &filter);

    const std::string &condition() const { return m_condition; }
    void bind(Statement &statement, std::int64_t companyId) const;

private:
    const InvoiceFilter &m_filter;
    std::string m_trigrams;
    std::string m_condition;
};
