-- A database written by fiscadesk-server at schema 2 (sqlite3 .dump): client 2 deleted, and an
-- invoice whose envelope nests too deep for SQLite to read back.
PRAGMA foreign_keys=OFF;
BEGIN TRANSACTION;
CREATE TABLE companies (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    ifu TEXT NOT NULL UNIQUE,
    environment TEXT NOT NULL,
    created_at TEXT NOT NULL
, authority_url TEXT, authority_token TEXT);
INSERT INTO companies VALUES(1,'Société A','1000000000001','test','2026-12-16T15:07:14Z',NULL,NULL);
CREATE TABLE users (
    id INTEGER PRIMARY KEY,
    company_id INTEGER NOT NULL REFERENCES companies(id),
    email TEXT NOT NULL UNIQUE,
    full_name TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    created_at TEXT NOT NULL
);
INSERT INTO users VALUES(1,1,'alice@a.example','Alice','$argon2id$v=19$m=8,t=1,p=1$GMSfRQrTwWyq4pkpZyy6Dg$LhJszYHXvzgK+UYm8bxrJgyggly+FhOz2equJLcF1+s','2026-12-16T15:07:15Z');
CREATE TABLE sessions (
    token_digest TEXT PRIMARY KEY,
    user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    expires_at INTEGER NOT NULL
) WITHOUT ROWID;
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
INSERT INTO clients VALUES(1,1,'Alpha','','','','alpha',replace('alpha\n\n\n','\n',char(10)));
INSERT INTO clients VALUES(3,1,'Charlie','','','','charlie',replace('charlie\n\n\n','\n',char(10)));
PRAGMA writable_schema=ON;
INSERT INTO sqlite_schema(type,name,tbl_name,rootpage,sql)VALUES('table','clients_search','clients_search',0,'CREATE VIRTUAL TABLE clients_search USING fts5(
    search_text, content = ''clients'', content_rowid = ''id'', tokenize = ''trigram'')');
CREATE TABLE IF NOT EXISTS 'clients_search_data'(id INTEGER PRIMARY KEY, block BLOB);
INSERT INTO clients_search_data VALUES(1,X'020e');
INSERT INTO clients_search_data VALUES(10,X'000000000104040004010101020101030101040101');
INSERT INTO clients_search_data VALUES(137438953473,X'0000003304300a0a0a0102070103610a0a01020602026c70010202010368610a01020501036c70680102030103706861010204040808070808');
INSERT INTO clients_search_data VALUES(274877906945,X'0000003404300a0a0a020207010361766f020204010362726102020201036f0a0a02020601037261760202030103766f0a020205040808080808');
INSERT INTO clients_search_data VALUES(412316860417,X'0000004404300a0a0a030209010361726c03020401036368610302020103650a0a0302080103686172030203010369650a03020701036c69650302060103726c690302050408080808080808');
INSERT INTO clients_search_data VALUES(549755813889,X'0000002e04300a0a0a0201010361766f02010103627261020101036f0a0a0201010372617602010103766f0a0201040707070707');
CREATE TABLE IF NOT EXISTS 'clients_search_idx'(segid, term, pgno, PRIMARY KEY(segid, term)) WITHOUT ROWID;
INSERT INTO clients_search_idx VALUES(1,X'',2);
INSERT INTO clients_search_idx VALUES(2,X'',2);
INSERT INTO clients_search_idx VALUES(3,X'',2);
INSERT INTO clients_search_idx VALUES(4,X'',2);
CREATE TABLE IF NOT EXISTS 'clients_search_docsize'(id INTEGER PRIMARY KEY, sz BLOB);
INSERT INTO clients_search_docsize VALUES(1,X'06');
INSERT INTO clients_search_docsize VALUES(3,X'08');
CREATE TABLE IF NOT EXISTS 'clients_search_config'(k PRIMARY KEY, v) WITHOUT ROWID;
INSERT INTO clients_search_config VALUES('version',4);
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
INSERT INTO invoices VALUES(1,1,1,'FV','awaiting_confirmation','2026-12-16T15:07:16Z',NULL,'Société A','1000000000001','1255aa80-9400-ffd4-64d4-cf1e20de4bc9',500,500,'{"estimatedTotal":500,"dgiTotal":500,"mismatches":[]}','{"type":"FV","ifu":"1000000000001","operator":{"name":"Op"},"items":[{"name":"Eau","price":500,"quantity":1.0,"taxGroup":"A"}],"payment":[]}','{"submission":{"uid":"1255aa80-9400-ffd4-64d4-cf1e20de4bc9","taa":500,"tab":0,"tac":0,"tad":0,"tae":0,"taf":0,"hab":0,"vab":0,"had":0,"vad":0,"ts":0,"aib":0,"total":500}}','kept','c5e9bd3d1698411876481b3cdadabf7d6a64f3926c75c3d05d7d9806fc81e7c8');
INSERT INTO invoices VALUES(2,1,2,'FV','awaiting_confirmation','2026-12-16T15:07:16Z',NULL,'Société A','1000000000001','b1411c84-8a40-af38-0952-4b6ea42c2895',500,500,'{"estimatedTotal":500,"dgiTotal":500,"mismatches":[]}','{"type":"FV","ifu":"1000000000001","operator":{"name":"Op"},"items":[{"name":"Eau","price":500,"quantity":1.0,"taxGroup":"A"}],"payment":[],"note":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}','{"submission":{"uid":"b1411c84-8a40-af38-0952-4b6ea42c2895","taa":500,"tab":0,"tac":0,"tad":0,"tae":0,"taf":0,"hab":0,"vab":0,"had":0,"vad":0,"ts":0,"aib":0,"total":500}}','deep','9d27efffe22f89e43c7cca2a05e94a66954005e9a1e8c8ac7e84364e82f1a342');
CREATE TABLE invoice_counts (
    company_id INTEGER NOT NULL,
    status TEXT NOT NULL,
    n INTEGER NOT NULL,
    PRIMARY KEY (company_id, status)
) WITHOUT ROWID;
INSERT INTO invoice_counts VALUES(1,'awaiting_confirmation',2);
INSERT INTO invoice_counts VALUES(1,'submitting',0);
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
INSERT INTO simulator_requests VALUES('1255aa80-9400-ffd4-64d4-cf1e20de4bc9','1000000000001','FV','{"taa":500,"tab":0,"tac":0,"tad":0,"tae":0,"taf":0,"hab":0,"vab":0,"had":0,"vad":0,"ts":0,"aib":0,"total":500}',1797433936,'pending',NULL,NULL);
INSERT INTO simulator_requests VALUES('b1411c84-8a40-af38-0952-4b6ea42c2895','1000000000001','FV','{"taa":500,"tab":0,"tac":0,"tad":0,"tae":0,"taf":0,"hab":0,"vab":0,"had":0,"vad":0,"ts":0,"aib":0,"total":500}',1797433936,'pending',NULL,NULL);
CREATE TABLE simulator_counters (
    ifu TEXT NOT NULL,
    type TEXT NOT NULL,
    n INTEGER NOT NULL,
    PRIMARY KEY (ifu, type)
) WITHOUT ROWID;
CREATE INDEX sessions_by_expiry ON sessions(expires_at);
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
CREATE INDEX invoices_by_status ON invoices(company_id, status, id);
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
CREATE INDEX invoices_by_state ON invoices(status);
CREATE INDEX invoices_by_code ON invoices(
    company_id, json_extract(dgi_responses, '$.confirmation.codeMECeFDGI'));
CREATE INDEX simulator_requests_by_code ON simulator_requests(ifu, code);
PRAGMA writable_schema=OFF;
COMMIT;
PRAGMA user_version=2;
