#include "store/invoice_selection.h"

#include "core/text_limits.h"
#include "store/database.h"
#include "store/full_text.h"

InvoiceSelection::InvoiceSelection(const InvoiceFilter &filter) : m_filter(filter)
{
    m_condition = "company_id = ?1";
    if (filter.status)
        m_condition += " AND status = ?2";
    if (filter.type)
        m_condition += " AND type = ?3";
    if (filter.createdFrom)
        m_condition += " AND created_at >= ?4";
    if (filter.createdBefore)
        m_condition += " AND created_at < ?5";
    std::string search;
    if (filter.searchText) {
        if (characterCount(*filter.searchText) >= shortestTrigramSearch) {
            m_searchMatch = quotedPhrase(*filter.searchText);
            search = "id IN (SELECT rowid FROM invoices_search WHERE invoices_search MATCH ?6)";
        } else {
            m_searchMatch = *filter.searchText;
            search = "instr(search_text, ?6) > 0";
        }
    }
    if (filter.searchId)
        search += search.empty() ? "id = ?7" : " OR id = ?7";
    if (!search.empty())
        m_condition += " AND (" + search + ")";
}

void InvoiceSelection::bind(Statement &statement, std::int64_t companyId) const
{
    statement.bind(1, companyId);
    if (m_filter.status)
        statement.bind(2, *m_filter.status);
    if (m_filter.type)
        statement.bind(3, *m_filter.type);
    if (m_filter.createdFrom)
        statement.bind(4, *m_filter.createdFrom);
    if (m_filter.createdBefore)
        statement.bind(5, *m_filter.createdBefore);
    if (m_filter.searchText)
        statement.bind(6, m_searchMatch);
    if (m_filter.searchId)
        statement.bind(7, *m_filter.searchId);
}
