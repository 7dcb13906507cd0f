#include "store/schema.h"

#include "store/database.h"

#include <array>
#include <string>

namespace {

// Each entry moves the schema one version up. Never edit an entry that has shipped: add one.
constexpr std::array migrations = {
    // 1: accounts, sessions, client directory, invoices.
    R"sql(
CREATE TABLE companies (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    ifu TEXT NOT NULL UNIQUE,
    environment TEXT NOT NULL,
    created_at TEXT NOT NULL
);
CREATE TABLE users (
    id INTEGER PRIMARY KEY,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    email TEXT NOT NULL UNIQUE,
    full_name TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    created_at TEXT NOT NULL
);
CREATE TABLE sessions (
    token_digest TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    expires_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE INDEX sessions_by_expiry ON sessions(expires_at);
CREATE TABLE clients (
    id INTEGER PRIMARY KEY,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    name TEXT NOT NULL,
    ifu TEXT NOT NULL,
    contact TEXT NOT NULL,
    address TEXT NOT NULL,
    sort_key TEXT NOT NULL,
    search_text TEXT NOT NULL
);
-- Covers the scan of short searches, so that it reads the index alone.
CREATE INDEX clients_by_company ON clients(company_id, sort_key, id, search_text);
-- Longer searches go through a trigram index of the folded text.
CREATE VIRTUAL TABLE clients_search USING fts5(
    search_text, content = 'clients', content_rowid = 'id', tokenize = 'trigram');
CREATE TRIGGER client_indexed AFTER INSERT ON clients BEGIN
    INSERT INTO clients_search (rowid, search_text) VALUES (new.id, new.search_text);
END;
CREATE TRIGGER client_unindexed AFTER DELETE ON clients BEGIN
    INSERT INTO clients_search (clients_search, rowid, search_text)
        VALUES ('delete', old.id, old.search_text);
END;
CREATE TRIGGER client_reindexed AFTER UPDATE OF search_text ON clients BEGIN
    INSERT INTO clients_search (clients_search, rowid, search_text)
        VALUES ('delete', old.id, old.search_text);
    INSERT INTO clients_search (rowid, search_text) VALUES (new.id, new.search_text);
END;
CREATE TABLE invoices (
    id INTEGER PRIMARY KEY,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    -- 1, 2, 3... within the company, without gaps: a page of the listing is a range of it.
    company_seq INTEGER NOT NULL,
    type TEXT NOT NULL,
    status TEXT NOT NULL,
    created_at TEXT NOT NULL,
    confirmed_at TEXT,
    company_name TEXT NOT NULL,
    ifu TEXT NOT NULL,
    dgi_uid TEXT,
    estimated_total INTEGER NOT NULL,
    dgi_total INTEGER,
    reconciliation TEXT,
    request TEXT NOT NULL,
    dgi_responses TEXT NOT NULL DEFAULT '{}',
    idempotency_key TEXT NOT NULL,
    request_digest TEXT NOT NULL,
    UNIQUE (company_id, idempotency_key),
    UNIQUE (company_id, company_seq)
);
CREATE INDEX invoices_by_status ON invoices(company_id, status, id);
-- Per company and status, kept by the triggers below so that a listing never counts rows.
CREATE TABLE invoice_counts (
    company_id INTEGER NOT NULL,
    status TEXT NOT NULL,
    n INTEGER NOT NULL,
    PRIMARY KEY (company_id, status)
) WITHOUT ROWID;
CREATE TRIGGER invoice_counted AFTER INSERT ON invoices BEGIN
    INSERT INTO invoice_counts (company_id, status, n) VALUES (new.company_id, new.status, 1)
        ON CONFLICT (company_id, status) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER invoice_recounted AFTER UPDATE OF status ON invoices
WHEN old.status IS NOT new.status BEGIN
    UPDATE invoice_counts SET n = n - 1 WHERE company_id = old.company_id AND status = old.status;
    INSERT INTO invoice_counts (company_id, status, n) VALUES (new.company_id, new.status, 1)
        ON CONFLICT (company_id, status) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER invoice_uncounted AFTER DELETE ON invoices BEGIN
    UPDATE invoice_counts SET n = n - 1 WHERE company_id = old.company_id AND status = old.status;
END;
)sql",
    // 2: access to the authority, and the built-in simulator's own ledger.
    R"sql(
ALTER TABLE companies ADD COLUMN authority_url TEXT;
-- Sealed with the key file of the data folder; never stored in the clear.
ALTER TABLE companies ADD COLUMN authority_token TEXT;
CREATE INDEX invoices_by_state ON invoices(status);
-- Credit notes name the invoice they correct by its MECeF/DGI code.
CREATE INDEX invoices_by_code ON invoices(
    company_id, json_extract(dgi_responses, '$.confirmation.codeMECeFDGI'));
CREATE TABLE simulator_requests (
    uid TEXT PRIMARY KEY,
    ifu TEXT NOT NULL,
    type TEXT NOT NULL,
    figures TEXT NOT NULL,
    expires_at INTEGER NOT NULL,
    state TEXT NOT NULL,
    code TEXT,
    confirmation TEXT
) WITHOUT ROWID;
CREATE INDEX simulator_requests_by_code ON simulator_requests(ifu, code);
CREATE TABLE simulator_counters (
    ifu TEXT NOT NULL,
    type TEXT NOT NULL,
    n INTEGER NOT NULL,
    PRIMARY KEY (ifu, type)
) WITHOUT ROWID;
)sql",
    // 3: ids of clients and invoices are never given again once deleted (AUTOINCREMENT), so
    // that a stale request about a deleted one cannot reach a newer one; the tables are copied
    // with their ids. Credit notes are found by the code of the invoice they correct. A JSON
    // text that SQLite cannot read back (nested too deep) is kept as a JSON string.
    R"sql(
CREATE TABLE clients_v3 (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    name TEXT NOT NULL,
    ifu TEXT NOT NULL,
    contact TEXT NOT NULL,
    address TEXT NOT NULL,
    sort_key TEXT NOT NULL,
    search_text TEXT NOT NULL
);
INSERT INTO clients_v3 (id, company_id, name, ifu, contact, address, sort_key, search_text)
    SELECT id, company_id, name, ifu, contact, address, sort_key, search_text FROM clients;
-- Its index and triggers go with it; the search index keeps the same ids.
DROP TABLE clients;
ALTER TABLE clients_v3 RENAME TO clients;
CREATE INDEX clients_by_company ON clients(company_id, sort_key, id, search_text);
CREATE TRIGGER client_indexed AFTER INSERT ON clients BEGIN
    INSERT INTO clients_search (rowid, search_text) VALUES (new.id, new.search_text);
END;
CREATE TRIGGER client_unindexed AFTER DELETE ON clients BEGIN
    INSERT INTO clients_search (clients_search, rowid, search_text)
        VALUES ('delete', old.id, old.search_text);
END;
CREATE TRIGGER client_reindexed AFTER UPDATE OF search_text ON clients BEGIN
    INSERT INTO clients_search (clients_search, rowid, search_text)
        VALUES ('delete', old.id, old.search_text);
    INSERT INTO clients_search (rowid, search_text) VALUES (new.id, new.search_text);
END;

CREATE TABLE invoices_v3 (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    company_seq INTEGER NOT NULL,
    type TEXT NOT NULL,
    status TEXT NOT NULL,
    created_at TEXT NOT NULL,
    confirmed_at TEXT,
    company_name TEXT NOT NULL,
    ifu TEXT NOT NULL,
    dgi_uid TEXT,
    estimated_total INTEGER NOT NULL,
    dgi_total INTEGER,
    reconciliation TEXT,
    request TEXT NOT NULL,
    dgi_responses TEXT NOT NULL DEFAULT '{}',
    idempotency_key TEXT NOT NULL,
    request_digest TEXT NOT NULL,
    UNIQUE (company_id, idempotency_key),
    UNIQUE (company_id, company_seq)
);
INSERT INTO invoices_v3 (id, company_id, company_seq, type, status, created_at, confirmed_at,
                         company_name, ifu, dgi_uid, estimated_total, dgi_total, reconciliation,
                         request, dgi_responses, idempotency_key, request_digest)
    SELECT id, company_id, company_seq, type, status, created_at, confirmed_at, company_name, ifu,
           dgi_uid, estimated_total, dgi_total,
           CASE WHEN reconciliation IS NULL OR json_valid(reconciliation) THEN reconciliation
                ELSE json_quote(reconciliation) END,
           CASE WHEN json_valid(request) THEN request ELSE json_quote(request) END,
           CASE WHEN json_valid(dgi_responses) THEN dgi_responses
                ELSE json_quote(dgi_responses) END,
           idempotency_key, request_digest
    FROM invoices;
-- Its indexes and triggers go with it; the counts stay right, the rows being the same.
DROP TABLE invoices;
ALTER TABLE invoices_v3 RENAME TO invoices;
CREATE INDEX invoices_by_status ON invoices(company_id, status, id);
CREATE INDEX invoices_by_state ON invoices(status);
CREATE INDEX invoices_by_code ON invoices(
    company_id, json_extract(dgi_responses, '$.confirmation.codeMECeFDGI'));
CREATE INDEX invoices_by_reference ON invoices(company_id, json_extract(request, '$.reference'));
CREATE TRIGGER invoice_counted AFTER INSERT ON invoices BEGIN
    INSERT INTO invoice_counts (company_id, status, n) VALUES (new.company_id, new.status, 1)
        ON CONFLICT (company_id, status) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER invoice_recounted AFTER UPDATE OF status ON invoices
WHEN old.status IS NOT new.status BEGIN
    UPDATE invoice_counts SET n = n - 1 WHERE company_id = old.company_id AND status = old.status;
    INSERT INTO invoice_counts (company_id, status, n) VALUES (new.company_id, new.status, 1)
        ON CONFLICT (company_id, status) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER invoice_uncounted AFTER DELETE ON invoices BEGIN
    UPDATE invoice_counts SET n = n - 1 WHERE company_id = old.company_id AND status = old.status;
END;
)sql",
    // 4: MECeF/DGI codes compared as the authority writes them, in upper case: the references
    // of credit notes and the codes of confirmations stored in another case are rewritten.
    R"sql(
UPDATE invoices
SET request = json_set(request, '$.reference', upper(json_extract(request, '$.reference')))
WHERE json_valid(request) AND json_type(request, '$.reference') = 'text'
    AND json_extract(request, '$.reference') <> upper(json_extract(request, '$.reference'));
UPDATE invoices
SET dgi_responses = json_set(dgi_responses, '$.confirmation.codeMECeFDGI',
                             upper(json_extract(dgi_responses, '$.confirmation.codeMECeFDGI')))
WHERE json_valid(dgi_responses)
    AND json_type(dgi_responses, '$.confirmation.codeMECeFDGI') = 'text'
    AND json_extract(dgi_responses, '$.confirmation.codeMECeFDGI')
        <> upper(json_extract(dgi_responses, '$.confirmation.codeMECeFDGI'));
)sql",
    // 5: the invoices of each company and status counted per block of 256 ids, kept by
    // triggers, so that a page deep into one status starts by adding up a few hundred counts
    // and skipping less than a block, instead of stepping over every invoice before it.
    R"sql(
CREATE TABLE invoice_status_blocks (
    company_id INTEGER NOT NULL,
    status TEXT NOT NULL,
    block INTEGER NOT NULL,
    n INTEGER NOT NULL,
    PRIMARY KEY (company_id, status, block)
) WITHOUT ROWID;
INSERT INTO invoice_status_blocks (company_id, status, block, n)
    SELECT company_id, status, id / 256, count(*) FROM invoices
    GROUP BY company_id, status, id / 256;
CREATE TRIGGER invoice_blocked AFTER INSERT ON invoices BEGIN
    INSERT INTO invoice_status_blocks (company_id, status, block, n)
        VALUES (new.company_id, new.status, new.id / 256, 1)
        ON CONFLICT (company_id, status, block) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER invoice_reblocked AFTER UPDATE OF status ON invoices
WHEN old.status IS NOT new.status BEGIN
    UPDATE invoice_status_blocks SET n = n - 1
        WHERE company_id = old.company_id AND status = old.status AND block = old.id / 256;
    INSERT INTO invoice_status_blocks (company_id, status, block, n)
        VALUES (new.company_id, new.status, new.id / 256, 1)
        ON CONFLICT (company_id, status, block) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER invoice_unblocked AFTER DELETE ON invoices BEGIN
    UPDATE invoice_status_blocks SET n = n - 1
        WHERE company_id = old.company_id AND status = old.status AND block = old.id / 256;
END;
)sql",
};

} // namespace

namespace {

std::int64_t schemaVersion(Connection &connection)
{
    auto version = connection.prepare("PRAGMA user_version");
    version.step();
    return version.int64(0);
}

} // namespace

void migrate(Connection &connection)
{
    constexpr auto newest = static_cast<std::int64_t>(migrations.size());
    for (;;) {
        // The version is read inside the write transaction, so two processes opening the same
        // file at once never apply a migration twice.
        Transaction transaction(connection);
        const auto current = schemaVersion(connection);
        if (current > newest)
            throw DatabaseError("the database was written by a newer fiscadesk-server (schema "
                                + std::to_string(current) + ")");
        if (current == newest)
            return;
        connection.execute(migrations[static_cast<std::size_t>(current)]);
        connection.execute(("PRAGMA user_version = " + std::to_string(current + 1)).c_str());
        transaction.commit();
    }
}
