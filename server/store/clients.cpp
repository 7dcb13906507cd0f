/*
 * Stores a company's clients and finds them by a piece of text. Adding and updating write two
 * folded values beside the fields as typed: one from the name, to sort by, and one from all four
 * fields, to search in. A search folds its query the same way, then takes one of three statements,
 * chosen by the kind of store and the length of the folded query.
 */
#include "store/clients.h"

#include "core/text_fold.h"
#include "core/text_limits.h"
#include "store/database.h"
#include "store/full_text.h"

namespace {

// Insert and update must both store this value, or a search would go on finding a client by its
// old fields.
std::string searchText(const ClientFields &fields)
{
    // Fields are kept apart by a line break so that a query never matches across two of them.
    return foldForSearch(fields.name) + '\n' + foldForSearch(fields.ifu) + '\n'
        + foldForSearch(fields.contact) + '\n' + foldForSearch(fields.address);
}

} // namespace

std::vector<Client> ClientRepository::search(std::int64_t companyId, const std::string &query)
{
    const std::string folded = foldForSearch(query);
    std::vector<Client> found;
    // Columns are read by position, so each SELECT below must give id, name, ifu, contact, address
    // in that order.
    const auto collect = [&found](Statement &rows) {
        while (rows.step())
            found.push_back(
                {rows.int64(0), {rows.text(1), rows.text(2), rows.text(3), rows.text(4)}});
    };
    if (m_db.kind() == StoreKind::postgres) {
        // The trigram index finds the longer texts; shorter ones are looked for row by row.
        const bool indexed = characterCount(folded) >= shortestTrigramSearch;
        auto rows = m_db.prepare(std::string("SELECT id, name, ifu, contact, address FROM clients "
                                             "WHERE company_id = ?1 AND ")
                                 + (indexed ? "search_text LIKE ?2" : "strpos(search_text, ?2) > 0")
                                 + " ORDER BY sort_key, id");
        // LIKE needs a pattern, whereas strpos takes the text as it is. An empty text given to
        // strpos is found at position 1, so it matches every client.
        rows.bind(1, companyId).bind(2, indexed ? likeContaining(folded) : folded);
        collect(rows);
        return found;
    }
    // CROSS JOIN stops SQLite from reordering the tables: the full-text match runs first, and its
    // rowids then lead to the clients.
    if (characterCount(folded) >= shortestTrigramSearch) {
        // The trigram index finds every row that holds the text; the query is one quoted
        // phrase, so nothing in it is read as search syntax.
        auto rows = m_db.prepare(
            "SELECT c.id, c.name, c.ifu, c.contact, c.address "
            "FROM clients_search CROSS JOIN clients c ON c.id = clients_search.rowid "
            "WHERE clients_search MATCH ?1 AND c.company_id = ?2 ORDER BY c.sort_key, c.id");
        rows.bind(1, quotedPhrase(folded)).bind(2, companyId);
        collect(rows);
        return found;
    }
    // instr counts from 1 and gives 0 when the text is absent: "bc" in "abc" gives 2.
    auto rows = m_db.prepare("SELECT id, name, ifu, contact, address FROM clients "
                             "WHERE company_id = ?1 AND (?2 = '' OR instr(search_text, ?2) > 0) "
                             "ORDER BY sort_key, id");
    rows.bind(1, companyId).bind(2, folded);
    collect(rows);
    return found;
}

Client ClientRepository::add(std::int64_t companyId, const ClientFields &fields)
{
    // RETURNING hands back the new id as a row, hence step() and not run().
    auto row = m_db.prepare(
        "INSERT INTO clients (company_id, name, ifu, contact, address, sort_key, search_text) "
        "VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id");
    row.bind(1, companyId)
        .bind(2, fields.name)
        .bind(3, fields.ifu)
        .bind(4, fields.contact)
        .bind(5, fields.address)
        .bind(6, foldForSearch(fields.name))
        .bind(7, searchText(fields));
    row.step();
    return {row.int64(0), fields};
}

std::optional<Client> ClientRepository::update(std::int64_t companyId, std::int64_t id,
                                               const ClientFields &fields)
{
    m_db.prepare("UPDATE clients SET name = ?, ifu = ?, contact = ?, address = ?, sort_key = ?, "
                 "search_text = ? WHERE id = ? AND company_id = ?")
        .bind(1, fields.name)
        .bind(2, fields.ifu)
        .bind(3, fields.contact)
        .bind(4, fields.address)
        .bind(5, foldForSearch(fields.name))
        .bind(6, searchText(fields))
        .bind(7, id)
        .bind(8, companyId)
        .run();
    // A row rewritten with the same values still counts as changed, so zero means that no row has
    // both this id and this company.
    if (m_db.changes() == 0)
        return std::nullopt;
    return Client{id, fields};
}

bool ClientRepository::remove(std::int64_t companyId, std::int64_t id)
{
    m_db.prepare("DELETE FROM clients WHERE id = ? AND company_id = ?")
        .bind(1, id)
        .bind(2, companyId)
        .run();
    return m_db.changes() > 0;
}
