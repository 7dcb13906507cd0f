#include "store/invoices.h"

#include "core/text_fold.h"
#include "store/database.h"
#include "store/invoice_selection.h"

#include <algorithm>
#include <functional>
#include <map>

namespace {

// The ids counted together in invoice_status_blocks (schema 5).
constexpr std::int64_t statusBlockSize = 256;

constexpr auto invoiceColumns =
    "SELECT id, company_id, type, status, created_at, confirmed_at, company_name, ifu, dgi_uid, "
    "estimated_total, dgi_total, reconciliation, request, dgi_responses, idempotency_key, "
    "request_digest FROM invoices ";

// What differs between the stores in the queries below: the MECeF/DGI code of an invoice's
// confirmation and the code that a credit note names (columns kept from the JSON on
// PostgreSQL), and the larger of two numbers.
struct InvoiceSql
{
    StoreKind kind;
    const char *confirmationCode;
    const char *reference;
    // The same, of the invoices named "invoices" and "note".
    const char *saleCode;
    const char *noteReference;
    const char *greatest;
};

constexpr InvoiceSql sqliteSql{
    StoreKind::sqlite,
    "json_extract(dgi_responses, '$.confirmation.codeMECeFDGI')",
    "json_extract(request, '$.reference')",
    "json_extract(invoices.dgi_responses, '$.confirmation.codeMECeFDGI')",
    "json_extract(note.request, '$.reference')",
    "max"};
constexpr InvoiceSql postgresSql{StoreKind::postgres,          "confirmation_code", "reference",
                                 "invoices.confirmation_code", "note.reference",    "greatest"};

const InvoiceSql &sqlOf(const Connection &connection)
{
    return connection.kind() == StoreKind::postgres ? postgresSql : sqliteSql;
}

// One member of a record: its key, and the SQL that gives its value, a column or a JSON text
// stored as it is.
struct RecordMember
{
    std::string key;
    std::string value;
    bool storedJson = false;
};

// The record as a JSON object written by the database, compact on both stores so that the
// answers are the same byte for byte: SQLite's json_object writes it so; PostgreSQL's
// json_build_object puts spaces around ':' and ',', so there the text is put together, each
// value written by to_json. The stored JSON texts go into it as they are, without being
// parsed and written again.
std::string jsonObject(StoreKind kind, const std::vector<RecordMember> &members)
{
    std::string sql;
    if (kind == StoreKind::postgres) {
        for (const auto &member : members) {
            sql += sql.empty() ? "'{" : " || ',";
            sql += "\"" + member.key + "\":' || coalesce(";
            sql += member.storedJson ? member.value : "to_json(" + member.value + ")::text";
            sql += ", 'null')";
        }
        return sql + " || '}'";
    }
    for (const auto &member : members) {
        sql += sql.empty() ? "json_object(" : ", ";
        sql += "'" + member.key + "', ";
        sql += member.storedJson ? "json(" + member.value + ")" : member.value;
    }
    return sql + ")";
}

std::vector<RecordMember> invoiceMembers()
{
    return {{"id", "id"},
            {"type", "type"},
            {"status", "status"},
            {"createdAt", "created_at"},
            {"confirmedAt", "confirmed_at"},
            {"companyName", "company_name"},
            {"ifu", "ifu"},
            {"dgiUid", "dgi_uid"},
            {"estimatedTotal", "estimated_total"},
            {"dgiTotal", "dgi_total"},
            {"reconciliation", "reconciliation", true},
            {"request", "request", true},
            {"dgiResponses", "dgi_responses", true}};
}

// A sale (FV, EV) also carries "creditedTotal", last: the sum of its confirmed credit notes.
// It is a member of the object built, not inserted afterwards, which would read the whole
// record again.
std::string invoiceRecord(const InvoiceSql &sql)
{
    auto sale = invoiceMembers();
    sale.push_back({"creditedTotal",
                    std::string("(SELECT coalesce(sum(") + sql.greatest
                        + "(note.dgi_total, 0)), 0) FROM invoices AS note "
                          "WHERE note.company_id = invoices.company_id AND "
                        + sql.noteReference + " = " + sql.saleCode
                        + " AND note.type IN ('FA', 'EA') AND note.status = 'confirmed')"});
    return "SELECT CASE WHEN type IN ('FV', 'EV') THEN " + jsonObject(sql.kind, sale) + " ELSE "
        + jsonObject(sql.kind, invoiceMembers()) + " END FROM invoices ";
}

const std::string &invoiceRecord(const Connection &connection)
{
    static const std::string sqlite = invoiceRecord(sqliteSql);
    static const std::string postgres = invoiceRecord(postgresSql);
    return connection.kind() == StoreKind::postgres ? postgres : sqlite;
}

Json parseStored(const std::optional<std::string> &text, Json fallback)
{
    if (!text || text->empty())
        return fallback;
    Json parsed = Json::parse(*text, nullptr, false);
    return parsed.is_discarded() ? fallback : parsed;
}

Invoice readInvoice(const Statement &row)
{
    Invoice invoice;
    invoice.id = row.int64(0);
    invoice.companyId = row.int64(1);
    invoice.type = row.text(2);
    invoice.status = row.text(3);
    invoice.createdAt = row.text(4);
    invoice.confirmedAt = row.optionalText(5);
    invoice.companyName = row.text(6);
    invoice.ifu = row.text(7);
    invoice.dgiUid = row.optionalText(8);
    invoice.estimatedTotal = row.int64(9);
    invoice.dgiTotal = row.optionalInt64(10);
    invoice.reconciliation = parseStored(row.optionalText(11), nullptr);
    invoice.request = parseStored(row.optionalText(12), Json::object());
    invoice.dgiResponses = parseStored(row.optionalText(13), Json::object());
    invoice.idempotencyKey = row.text(14);
    invoice.requestDigest = row.text(15);
    return invoice;
}

// A text member of a JSON object, or an empty text.
std::string textAt(const Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// What a search finds an invoice by: its MECeF/DGI code, its buyer's name and IFU, folded, one
// to a line so that a search never matches across two of them.
std::string searchText(const Json &request, const Json &dgiResponses)
{
    const Json noObject = Json::object();
    const auto &client = request.is_object() ? request.value("client", noObject) : noObject;
    const auto &confirmation =
        dgiResponses.is_object() ? dgiResponses.value("confirmation", noObject) : noObject;
    return foldForSearch(textAt(confirmation, "codeMECeFDGI")) + '\n'
        + foldForSearch(textAt(client, "name")) + '\n' + foldForSearch(textAt(client, "ifu"));
}

std::optional<std::string> storedJson(const Json &value)
{
    if (value.is_null())
        return std::nullopt;
    return value.dump();
}

} // namespace

void InvoiceRepository::add(Invoice &invoice)
{
    // On SQLite, invoices are also numbered 1, 2, 3... within their company, under the write
    // lock, so that a page of the whole listing is a range of numbers.
    auto row = m_db.prepare(
        m_db.kind() == StoreKind::postgres
            ? "INSERT INTO invoices (company_id, type, status, created_at, confirmed_at, "
              "company_name, ifu, dgi_uid, estimated_total, dgi_total, reconciliation, request, "
              "dgi_responses, idempotency_key, request_digest, search_text) "
              "VALUES (?1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"
            : "INSERT INTO invoices (company_id, type, status, created_at, confirmed_at, "
              "company_name, ifu, dgi_uid, estimated_total, dgi_total, reconciliation, request, "
              "dgi_responses, idempotency_key, request_digest, search_text, company_seq) "
              "VALUES (?1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
              "(SELECT coalesce(max(company_seq), 0) + 1 FROM invoices WHERE company_id = ?1)) "
              "RETURNING id");
    row.bind(1, invoice.companyId)
        .bind(2, invoice.type)
        .bind(3, invoice.status)
        .bind(4, invoice.createdAt)
        .bind(5, invoice.confirmedAt)
        .bind(6, invoice.companyName)
        .bind(7, invoice.ifu)
        .bind(8, invoice.dgiUid)
        .bind(9, invoice.estimatedTotal)
        .bind(10, invoice.dgiTotal)
        .bind(11, storedJson(invoice.reconciliation))
        .bind(12, invoice.request.dump())
        .bind(13, invoice.dgiResponses.dump())
        .bind(14, invoice.idempotencyKey)
        .bind(15, invoice.requestDigest)
        .bind(16, searchText(invoice.request, invoice.dgiResponses));
    row.step();
    invoice.id = row.int64(0);
}

void InvoiceRepository::save(const Invoice &invoice)
{
    m_db.prepare(
            "UPDATE invoices SET status = ?, confirmed_at = ?, dgi_uid = ?, estimated_total = ?, "
            "dgi_total = ?, reconciliation = ?, dgi_responses = ?, search_text = ? "
            "WHERE id = ? AND company_id = ?")
        .bind(1, invoice.status)
        .bind(2, invoice.confirmedAt)
        .bind(3, invoice.dgiUid)
        .bind(4, invoice.estimatedTotal)
        .bind(5, invoice.dgiTotal)
        .bind(6, storedJson(invoice.reconciliation))
        .bind(7, invoice.dgiResponses.dump())
        .bind(8, searchText(invoice.request, invoice.dgiResponses))
        .bind(9, invoice.id)
        .bind(10, invoice.companyId)
        .run();
}

std::optional<Invoice> InvoiceRepository::find(std::int64_t companyId, std::int64_t id)
{
    auto row = m_db.prepare(std::string(invoiceColumns) + "WHERE id = ? AND company_id = ?");
    row.bind(1, id).bind(2, companyId);
    if (!row.step())
        return std::nullopt;
    return readInvoice(row);
}

std::optional<Invoice> InvoiceRepository::findByIdempotencyKey(std::int64_t companyId,
                                                               const std::string &key)
{
    auto row =
        m_db.prepare(std::string(invoiceColumns) + "WHERE company_id = ? AND idempotency_key = ?");
    row.bind(1, companyId).bind(2, key);
    if (!row.step())
        return std::nullopt;
    return readInvoice(row);
}

InvoicePage InvoiceRepository::page(std::int64_t companyId, const InvoiceFilter &filter,
                                    std::int64_t limit, std::int64_t offset)
{
    InvoicePage page;
    if (filter.byStatusOnly()) {
        statusPage(companyId, filter.status, limit, offset, page);
        return page;
    }
    const InvoiceSelection selection(filter, m_db.kind());
    if (filter.searchText || filter.searchId) {
        // The invoices found are read once, for their number and the page's ids alike.
        auto rows = m_db.prepare("SELECT id FROM invoice_search WHERE " + selection.condition());
        selection.bind(rows, companyId);
        std::vector<std::int64_t> found;
        while (rows.step())
            found.push_back(rows.int64(0));
        page.total = static_cast<std::int64_t>(found.size());
        std::sort(found.begin(), found.end(), std::greater<>());
        const auto first = std::min(found.size(), static_cast<std::size_t>(offset));
        const auto last = std::min(found.size(), first + static_cast<std::size_t>(limit));
        page.records = records(companyId, {found.begin() + first, found.begin() + last});
        return page;
    }
    auto count = m_db.prepare("SELECT count(*) FROM invoice_search WHERE " + selection.condition());
    selection.bind(count, companyId);
    count.step();
    page.total = count.int64(0);
    // The ids of the page are picked from the narrow table's indexes, then only its rows are
    // read.
    const auto limitAt = std::to_string(InvoiceSelection::firstFreeParameter);
    const auto offsetAt = std::to_string(InvoiceSelection::firstFreeParameter + 1);
    auto ids = m_db.prepare("SELECT id FROM invoice_search WHERE " + selection.condition()
                            + " ORDER BY id DESC LIMIT ?" + limitAt + " OFFSET ?" + offsetAt);
    selection.bind(ids, companyId);
    ids.bind(InvoiceSelection::firstFreeParameter, limit)
        .bind(InvoiceSelection::firstFreeParameter + 1, offset);
    std::vector<std::int64_t> chosen;
    while (ids.step())
        chosen.push_back(ids.int64(0));
    page.records = records(companyId, chosen);
    return page;
}

std::vector<std::string> InvoiceRepository::records(std::int64_t companyId,
                                                    const std::vector<std::int64_t> &ids)
{
    std::vector<std::string> found;
    if (m_db.kind() == StoreKind::postgres) {
        // One query for the page, whose plan is made once: the ids go in as one array.
        std::string array = "{";
        for (const auto id : ids)
            array += (array.size() > 1 ? "," : "") + std::to_string(id);
        auto rows = m_db.prepare(invoiceRecord(m_db)
                                 + "WHERE company_id = ? AND id = ANY(?::bigint[]) "
                                   "ORDER BY id DESC");
        rows.bind(1, companyId).bind(2, array + "}");
        while (rows.step())
            found.push_back(rows.text(0));
        return found;
    }
    for (const auto id : ids)
        if (auto record = recordJson(companyId, id))
            found.push_back(std::move(*record));
    return found;
}

void InvoiceRepository::statusPage(std::int64_t companyId, const std::optional<std::string> &status,
                                   std::int64_t limit, std::int64_t offset, InvoicePage &page)
{
    if (m_db.kind() == StoreKind::postgres) {
        postgresStatusPage(companyId, status, limit, offset, page);
        return;
    }
    auto row = m_db.prepare("SELECT coalesce(sum(n), 0) FROM invoice_counts "
                            "WHERE company_id = ?1 AND (?2 IS NULL OR status = ?2)");
    row.bind(1, companyId).bind(2, status);
    row.step();
    page.total = row.int64(0);
    if (!status) {
        // Invoices are numbered without gaps within a company: the page is a range of numbers.
        auto rows = m_db.prepare(invoiceRecord(m_db)
                                 + "WHERE company_id = ?1 AND company_seq <= "
                                   "(SELECT coalesce(max(company_seq), 0) FROM invoices "
                                   "WHERE company_id = ?1) - ?2 "
                                   "ORDER BY company_seq DESC LIMIT ?3");
        rows.bind(1, companyId).bind(2, offset).bind(3, limit);
        while (rows.step())
            page.records.push_back(rows.text(0));
        return;
    }
    // The block of ids where the page starts, from the counts per block: the offset left is
    // skipped inside the covering index from there, and only the rows of the page are read
    // from the table.
    auto blocks = m_db.prepare("SELECT block, n FROM invoice_status_blocks "
                               "WHERE company_id = ?1 AND status = ?2 ORDER BY block DESC");
    blocks.bind(1, companyId).bind(2, status);
    std::int64_t below = 0; // the ids of the page are below this one
    std::int64_t skipped = 0;
    while (blocks.step()) {
        const auto count = blocks.int64(1);
        if (skipped + count > offset) {
            below = (blocks.int64(0) + 1) * statusBlockSize;
            break;
        }
        skipped += count;
    }
    if (below == 0)
        return;
    auto rows = m_db.prepare(invoiceRecord(m_db)
                             + "WHERE id IN (SELECT id FROM invoices WHERE company_id = ?1 "
                               "AND status = ?2 AND id < ?5 ORDER BY id DESC LIMIT ?3 OFFSET ?4) "
                               "ORDER BY id DESC");
    rows.bind(1, companyId).bind(2, status).bind(3, limit).bind(4, offset - skipped).bind(5, below);
    while (rows.step())
        page.records.push_back(rows.text(0));
}

void InvoiceRepository::postgresStatusPage(std::int64_t companyId,
                                           const std::optional<std::string> &status,
                                           std::int64_t limit, std::int64_t offset,
                                           InvoicePage &page)
{
    // The company's invoices counted per block of ids (of every status under ''): the counts
    // folded so far and the changes since, added up here, newest block first. They give the
    // total, and the block where the page starts.
    std::map<std::int64_t, std::int64_t, std::greater<>> perBlock;
    auto blocks = m_db.prepare("SELECT block, n FROM invoice_blocks "
                               "WHERE company_id = ?1 AND status = ?2 "
                               "UNION ALL SELECT block, n FROM invoice_block_changes "
                               "WHERE company_id = ?1 AND (?2 = '' OR status = ?2)");
    blocks.bind(1, companyId).bind(2, status.value_or(""));
    while (blocks.step())
        perBlock[blocks.int64(0)] += blocks.int64(1);
    std::int64_t below = 0; // the ids of the page are below this one
    std::int64_t skipped = 0;
    for (const auto &[block, count] : perBlock) {
        page.total += count;
        if (below != 0)
            continue;
        if (skipped + count > offset)
            below = (block + 1) * statusBlockSize;
        else
            skipped += count;
    }
    if (below == 0)
        return;
    // The ids of the page are skipped to inside the covering index, from that block on.
    auto ids =
        m_db.prepare(std::string("SELECT id FROM invoices WHERE company_id = ?1 AND id < ?2 ")
                     + (status ? "AND status = ?5 " : "") + "ORDER BY id DESC LIMIT ?3 OFFSET ?4");
    ids.bind(1, companyId).bind(2, below).bind(3, limit).bind(4, offset - skipped);
    if (status)
        ids.bind(5, *status);
    std::vector<std::int64_t> chosen;
    while (ids.step())
        chosen.push_back(ids.int64(0));
    page.records = records(companyId, chosen);
}

std::optional<std::string> InvoiceRepository::recordJson(std::int64_t companyId, std::int64_t id)
{
    auto row = m_db.prepare(invoiceRecord(m_db) + "WHERE id = ? AND company_id = ?");
    row.bind(1, id).bind(2, companyId);
    if (!row.step())
        return std::nullopt;
    return row.text(0);
}

void InvoiceRepository::foldSearchTexts()
{
    // Read first, written after: no row is written while the table is being read.
    std::vector<std::pair<std::int64_t, std::string>> texts;
    auto rows = m_db.prepare("SELECT id, request, dgi_responses FROM invoices");
    while (rows.step())
        texts.emplace_back(rows.int64(0),
                           searchText(parseStored(rows.optionalText(1), Json::object()),
                                      parseStored(rows.optionalText(2), Json::object())));
    for (const auto &[id, text] : texts)
        m_db.prepare("UPDATE invoices SET search_text = ? WHERE id = ?")
            .bind(1, text)
            .bind(2, id)
            .run();
}

std::vector<Invoice> InvoiceRepository::withStatus(const std::string &status)
{
    auto rows = m_db.prepare(std::string(invoiceColumns) + "WHERE status = ? ORDER BY id");
    rows.bind(1, status);
    std::vector<Invoice> found;
    while (rows.step())
        found.push_back(readInvoice(rows));
    return found;
}

bool InvoiceRepository::hasConfirmedCode(std::int64_t companyId, const std::string &code)
{
    auto row = m_db.prepare(std::string("SELECT 1 FROM invoices WHERE company_id = ? AND ")
                            + sqlOf(m_db).confirmationCode + " = ? AND status = 'confirmed'");
    row.bind(1, companyId).bind(2, code);
    return row.step();
}

std::optional<Invoice> InvoiceRepository::findConfirmedByCode(std::int64_t companyId,
                                                              const std::string &code)
{
    auto row = m_db.prepare(std::string(invoiceColumns) + "WHERE company_id = ? AND "
                            + sqlOf(m_db).confirmationCode + " = ? AND status = 'confirmed'");
    row.bind(1, companyId).bind(2, code);
    if (!row.step())
        return std::nullopt;
    return readInvoice(row);
}

std::int64_t InvoiceRepository::creditHeld(std::int64_t companyId, const std::string &code)
{
    // Every credit note that is or may become confirmed: at the authority's total once known,
    // at its estimate before. None lowers what the others hold.
    const auto &sql = sqlOf(m_db);
    auto row = m_db.prepare(
        std::string("SELECT coalesce(sum(") + sql.greatest
        + "(coalesce(dgi_total, estimated_total), 0)), 0) FROM invoices "
          "WHERE company_id = ? AND "
        + sql.reference
        + " = ? AND type IN ('FA', 'EA') AND status IN ('submitting', 'awaiting_confirmation', "
          "'confirming', 'confirmation_uncertain', 'cancellation_uncertain', 'confirmed')");
    row.bind(1, companyId).bind(2, code);
    row.step();
    return row.int64(0);
}
