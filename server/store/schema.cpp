#include "store/schema.h"

#include "store/database.h"
#include "store/invoices.h"

#include <array>
#include <string>

namespace {

// One step up the schema: its SQL, then, when the step needs what only the program computes,
// a function that fills the new columns.
struct Migration
{
    const char *sql;
    void (*fill)(Connection &) = nullptr;
};

// Each entry moves the schema one version up. Never edit an entry that has shipped: add one.
const std::array migrations = {
    // 1: accounts, sessions, client directory, invoices.
    Migration{R"sql(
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
)sql"},
    // 2: access to the authority, and the built-in simulator's own ledger.
    Migration{R"sql(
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
)sql"},
    // 3: ids of clients and invoices are never given again once deleted (AUTOINCREMENT), so
    // that a stale request about a deleted one cannot reach a newer one; the tables are copied
    // with their ids. Credit notes are found by the code of the invoice they correct. A JSON
    // text that SQLite cannot read back (nested too deep) is kept as a JSON string.
    Migration{R"sql(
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
)sql"},
    // 4: MECeF/DGI codes compared as the authority writes them, in upper case: the references
    // of credit notes and the codes of confirmations stored in another case are rewritten.
    Migration{R"sql(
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
)sql"},
    // 5: the invoices of each company and status counted per block of 256 ids, kept by
    // triggers, so that a page deep into one status starts by adding up a few hundred counts
    // and skipping less than a block, instead of stepping over every invoice before it.
    Migration{R"sql(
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
)sql"},
    // 6: finding and reporting. What the listing's filters read, copied by triggers into the
    // narrow table invoice_search (a few dozen bytes a row, where an invoice's row holds its
    // JSON), so that a search or a period reads only that: the status, type, creation time and
    // search text (MECeF/DGI code, buyer's name and IFU, folded) of each invoice. The search
    // texts are indexed by trigrams, without positions (a search asks for a few of its
    // trigrams, then checks the text), for searches of three characters or more. The
    // authority's figures of each invoice as whole numbers, kept by triggers from its answer,
    // so that a period's sums read a few numbers per invoice instead of its JSON; the confirmed
    // invoices indexed by confirmation time.
    Migration{R"sql(
ALTER TABLE invoices ADD COLUMN search_text TEXT NOT NULL DEFAULT '';
CREATE TABLE invoice_search (
    id INTEGER PRIMARY KEY,
    company_id INTEGER NOT NULL,
    status TEXT NOT NULL,
    type TEXT NOT NULL,
    created_at TEXT NOT NULL,
    search_text TEXT NOT NULL
);
INSERT INTO invoice_search (id, company_id, status, type, created_at, search_text)
    SELECT id, company_id, status, type, created_at, search_text FROM invoices;
-- In id order within a company (and within a type), so that pages and the export's batches
-- are read in order, without sorting.
CREATE INDEX invoice_search_by_company ON invoice_search(company_id);
CREATE INDEX invoice_search_by_type ON invoice_search(company_id, type);
CREATE INDEX invoice_search_by_creation ON invoice_search(company_id, created_at);
CREATE TRIGGER invoice_search_added AFTER INSERT ON invoices BEGIN
    INSERT INTO invoice_search (id, company_id, status, type, created_at, search_text)
        VALUES (new.id, new.company_id, new.status, new.type, new.created_at, new.search_text);
END;
CREATE TRIGGER invoice_search_changed AFTER UPDATE OF status, search_text ON invoices BEGIN
    UPDATE invoice_search SET status = new.status, search_text = new.search_text
        WHERE id = new.id;
END;
CREATE TRIGGER invoice_search_removed AFTER DELETE ON invoices BEGIN
    DELETE FROM invoice_search WHERE id = old.id;
END;
CREATE VIRTUAL TABLE invoice_trigrams USING fts5(
    search_text, content = 'invoice_search', content_rowid = 'id', tokenize = 'trigram',
    detail = 'none');
CREATE TRIGGER invoice_search_indexed AFTER INSERT ON invoice_search BEGIN
    INSERT INTO invoice_trigrams (rowid, search_text) VALUES (new.id, new.search_text);
END;
CREATE TRIGGER invoice_search_unindexed AFTER DELETE ON invoice_search BEGIN
    INSERT INTO invoice_trigrams (invoice_trigrams, rowid, search_text)
        VALUES ('delete', old.id, old.search_text);
END;
-- A search text is never empty (it holds its fields' line breaks) once written by the server:
-- an empty one is that of an invoice of an older schema, not indexed yet.
CREATE TRIGGER invoice_search_reindexed AFTER UPDATE OF search_text ON invoice_search
WHEN old.search_text IS NOT new.search_text BEGIN
    INSERT INTO invoice_trigrams (invoice_trigrams, rowid, search_text)
        SELECT 'delete', old.id, old.search_text WHERE old.search_text <> '';
    INSERT INTO invoice_trigrams (rowid, search_text) VALUES (new.id, new.search_text);
END;
-- Covers what a period's sums read of the invoices themselves.
CREATE INDEX invoices_by_confirmation ON invoices(company_id, confirmed_at, type, dgi_total, status)
    WHERE status = 'confirmed';

-- The figures of an answer that holds the authority's total; a figure that is missing or not
-- a whole number counts 0.
CREATE VIEW invoice_figures_answered AS
SELECT id AS invoice_id,
    iif(json_type(dgi_responses, '$.submission.taa') = 'integer',
        json_extract(dgi_responses, '$.submission.taa'), 0) AS taa,
    iif(json_type(dgi_responses, '$.submission.tab') = 'integer',
        json_extract(dgi_responses, '$.submission.tab'), 0) AS tab,
    iif(json_type(dgi_responses, '$.submission.tac') = 'integer',
        json_extract(dgi_responses, '$.submission.tac'), 0) AS tac,
    iif(json_type(dgi_responses, '$.submission.tad') = 'integer',
        json_extract(dgi_responses, '$.submission.tad'), 0) AS tad,
    iif(json_type(dgi_responses, '$.submission.tae') = 'integer',
        json_extract(dgi_responses, '$.submission.tae'), 0) AS tae,
    iif(json_type(dgi_responses, '$.submission.taf') = 'integer',
        json_extract(dgi_responses, '$.submission.taf'), 0) AS taf,
    iif(json_type(dgi_responses, '$.submission.hab') = 'integer',
        json_extract(dgi_responses, '$.submission.hab'), 0) AS hab,
    iif(json_type(dgi_responses, '$.submission.vab') = 'integer',
        json_extract(dgi_responses, '$.submission.vab'), 0) AS vab,
    iif(json_type(dgi_responses, '$.submission.had') = 'integer',
        json_extract(dgi_responses, '$.submission.had'), 0) AS had,
    iif(json_type(dgi_responses, '$.submission.vad') = 'integer',
        json_extract(dgi_responses, '$.submission.vad'), 0) AS vad,
    iif(json_type(dgi_responses, '$.submission.ts') = 'integer',
        json_extract(dgi_responses, '$.submission.ts'), 0) AS ts,
    iif(json_type(dgi_responses, '$.submission.aib') = 'integer',
        json_extract(dgi_responses, '$.submission.aib'), 0) AS aib
FROM invoices
WHERE json_valid(dgi_responses) AND json_type(dgi_responses, '$.submission.total') = 'integer';
CREATE TABLE invoice_figures (
    invoice_id INTEGER PRIMARY KEY,
    taa INTEGER NOT NULL,
    tab INTEGER NOT NULL,
    tac INTEGER NOT NULL,
    tad INTEGER NOT NULL,
    tae INTEGER NOT NULL,
    taf INTEGER NOT NULL,
    hab INTEGER NOT NULL,
    vab INTEGER NOT NULL,
    had INTEGER NOT NULL,
    vad INTEGER NOT NULL,
    ts INTEGER NOT NULL,
    aib INTEGER NOT NULL
);
INSERT INTO invoice_figures SELECT * FROM invoice_figures_answered;
CREATE TRIGGER invoice_figures_added AFTER INSERT ON invoices BEGIN
    INSERT INTO invoice_figures SELECT * FROM invoice_figures_answered WHERE invoice_id = new.id;
END;
CREATE TRIGGER invoice_figures_changed AFTER UPDATE OF dgi_responses ON invoices
WHEN old.dgi_responses IS NOT new.dgi_responses BEGIN
    DELETE FROM invoice_figures WHERE invoice_id = new.id;
    INSERT INTO invoice_figures SELECT * FROM invoice_figures_answered WHERE invoice_id = new.id;
END;
CREATE TRIGGER invoice_figures_removed AFTER DELETE ON invoices BEGIN
    DELETE FROM invoice_figures WHERE invoice_id = old.id;
END;
)sql",
              [](Connection &connection) { InvoiceRepository(connection).foldSearchTexts(); }},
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

std::int64_t newestSchemaVersion() { return static_cast<std::int64_t>(migrations.size()); }

void migrate(Connection &connection)
{
    migrateInSteps(connection, newestSchemaVersion(), schemaVersion,
                   [](Connection &connection, std::int64_t current) {
                       const auto &migration = migrations[static_cast<std::size_t>(current)];
                       connection.execute(migration.sql);
                       if (migration.fill)
                           migration.fill(connection);
                       connection.execute(
                           ("PRAGMA user_version = " + std::to_string(current + 1)).c_str());
                   });
}
