/*
 * Writes the SQL condition for a filter and later binds its values, choosing between a trigram
 * index and a plain substring test for the text. The constructor decides once and leaves the
 * indexed term in m_indexed; bind() goes by that and by the filter's members, so its tests must
 * match the clauses written. The filter is held by reference and must outlive the selection.
 */
#include "store/invoice_selection.h"

#include "core/text_limits.h"
#include "store/database.h"
#include "store/full_text.h"

#include <ctime>
#include <optional>

namespace {

// A period this short holds a few thousand invoices at most: reading them all through the index
// of creation times costs less than following the trigrams of a common word through the year.
constexpr std::int64_t shortPeriodSeconds = 62 * 86400;

std::optional<std::int64_t> epochSeconds(const std::string &isoUtcInstant)
{
    std::tm parts{};
    const char *end = ::strptime(isoUtcInstant.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    // Anything after the Z, or a fraction of a second, makes the instant unreadable, and the
    // period then counts as not short.
    if (!end || *end != '\0')
        return std::nullopt;
    return static_cast<std::int64_t>(::timegm(&parts));
}

bool isShortPeriod(const InvoiceFilter &filter)
{
    if (!filter.createdFrom || !filter.createdBefore)
        return false;
    const auto from = epochSeconds(*filter.createdFrom);
    const auto before = epochSeconds(*filter.createdBefore);
    // 1 January to 1 March is at most 60 days, so short; 1 January to 1 April is at least 90, so
    // not.
    return from && before && *before - *from <= shortPeriodSeconds;
}

} // namespace

InvoiceSelection::InvoiceSelection(const InvoiceFilter &filter, StoreKind store) : m_filter(filter)
{
    const bool postgres = store == StoreKind::postgres;
    const bool indexedSearch = filter.searchText
        && characterCount(*filter.searchText) >= shortestTrigramSearch && !isShortPeriod(filter);
    // With a search, the invoices that hold its trigrams come first: SQLite must not scan the
    // company's other indexes instead.
    m_condition = indexedSearch && !postgres ? "+company_id = ?1" : "company_id = ?1";
    if (filter.status)
        m_condition += " AND status = ?2";
    if (filter.type)
        m_condition += " AND type = ?3";
    if (filter.createdFrom)
        m_condition += " AND created_at >= ?4";
    if (filter.createdBefore)
        m_condition += " AND created_at < ?5";
    if (indexedSearch && !postgres) {
        m_indexed = coveringTrigrams(*filter.searchText);
        m_condition +=
            " AND id IN (SELECT rowid FROM invoice_trigrams WHERE invoice_trigrams MATCH ?6";
        // The id searched for joins the candidates here; otherwise the AND would drop an invoice
        // that matches by id but not by text.
        m_condition += filter.searchId ? " UNION ALL SELECT ?8)" : ")";
    }
    std::string found;
    if (indexedSearch && postgres) {
        m_indexed = likeContaining(*filter.searchText);
        found = "search_text LIKE ?6";
    } else if (filter.searchText) {
        // On SQLite this also checks the trigram matches: "abcdef" is looked up as "abc" and
        // "def", which "def abc" holds too.
        found = postgres ? "strpos(search_text, ?7) > 0" : "instr(search_text, ?7) > 0";
    }
    // OR binds looser than AND: without the parentheses, an id match would escape the company and
    // the other clauses.
    if (filter.searchText && filter.searchId)
        m_condition += " AND (" + found + " OR id = ?8)";
    else if (filter.searchText)
        m_condition += " AND " + found;
    else if (filter.searchId)
        m_condition += " AND id = ?8";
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
    if (!m_indexed.empty())
        statement.bind(6, m_indexed);
    if (m_filter.searchText)
        statement.bind(7, *m_filter.searchText);
    if (m_filter.searchId)
        statement.bind(8, *m_filter.searchId);
}
