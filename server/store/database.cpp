#include "store/database.h"

#include "store/schema.h"

#include <sqlite3.h>

Statement::Statement(Connection &connection, sqlite3_stmt *handle)
    : m_connection(connection), m_handle(handle)
{}

Statement::~Statement()
{
    sqlite3_reset(m_handle);
    sqlite3_clear_bindings(m_handle);
}

Statement &Statement::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_handle, index, value) != SQLITE_OK)
        m_connection.fail("bind");
    return *this;
}

Statement &Statement::bind(int index, std::string_view value)
{
    if (sqlite3_bind_text(m_handle, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT)
        != SQLITE_OK)
        m_connection.fail("bind");
    return *this;
}

Statement &Statement::bind(int index, const std::optional<std::string> &value)
{
    return value ? bind(index, std::string_view(*value)) : bindNull(index);
}

Statement &Statement::bind(int index, const std::optional<std::int64_t> &value)
{
    return value ? bind(index, *value) : bindNull(index);
}

Statement &Statement::bindNull(int index)
{
    if (sqlite3_bind_null(m_handle, index) != SQLITE_OK)
        m_connection.fail("bind");
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_handle);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_connection.fail("step");
}

void Statement::run()
{
    while (step()) {}
}

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(m_handle, column); }

std::string Statement::text(int column) const
{
    const auto *bytes = sqlite3_column_text(m_handle, column);
    if (!bytes)
        return {};
    return {reinterpret_cast<const char *>(bytes),
            static_cast<std::size_t>(sqlite3_column_bytes(m_handle, column))};
}

std::optional<std::string> Statement::optionalText(int column) const
{
    if (sqlite3_column_type(m_handle, column) == SQLITE_NULL)
        return std::nullopt;
    return text(column);
}

std::optional<std::int64_t> Statement::optionalInt64(int column) const
{
    if (sqlite3_column_type(m_handle, column) == SQLITE_NULL)
        return std::nullopt;
    return int64(column);
}

namespace {

// Before SQLite starts: without memory statistics, every allocation skips a process-wide mutex
// that all connections would otherwise contend for.
void configureSqliteOnce()
{
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

} // namespace

Connection::Connection(const std::filesystem::path &file, std::mutex *writeLock, SyncMode sync)
    : m_writeLock(writeLock)
{
    configureSqliteOnce();
    const int rc =
        sqlite3_open_v2(file.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw DatabaseError("cannot open " + file.string() + ": " + message);
    }
    sqlite3_busy_timeout(m_db, 10000);
    // Plans never depend on the values bound: otherwise a statement whose parameter might make
    // a partial index usable (status = ? against invoices_by_confirmation) is compiled again at
    // every run. The queries that read a partial index name its condition as a literal.
    if (sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr) != SQLITE_OK)
        fail("configure");
    execute("PRAGMA journal_mode=WAL");
    // FULL: every commit syncs the log, so an answer never leaves before its write is on the
    // disk, power cut included. NORMAL (bulk imports) only writes the commit to the log: a
    // killed process loses nothing, but a power cut may lose the last commits.
    execute(sync == SyncMode::full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    execute("PRAGMA foreign_keys=ON");
}

Connection::~Connection()
{
    for (auto &[sql, statement] : m_statements)
        sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

void Connection::execute(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

Statement Connection::prepare(const std::string &sql)
{
    auto found = m_statements.find(sql);
    if (found == m_statements.end()) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v3(m_db, sql.c_str(), static_cast<int>(sql.size()),
                               SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
            != SQLITE_OK)
            fail("prepare");
        found = m_statements.emplace(sql, statement).first;
    }
    return Statement(*this, found->second);
}

std::int64_t Connection::lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }

int Connection::changes() const { return sqlite3_changes(m_db); }

void Connection::fail(const char *what) const
{
    throw DatabaseError(std::string("database ") + what + ": " + sqlite3_errmsg(m_db));
}

Transaction::Transaction(Connection &connection) : m_connection(connection)
{
    if (m_connection.writeLock())
        m_writer = std::unique_lock(*m_connection.writeLock());
    m_connection.execute("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    try {
        m_connection.execute("ROLLBACK");
    } catch (...) {}
}

void Transaction::commit()
{
    m_connection.execute("COMMIT");
    m_open = false;
    if (m_writer.owns_lock())
        m_writer.unlock();
}

ReadTransaction::ReadTransaction(Connection &connection) : m_connection(connection)
{
    m_connection.execute("BEGIN");
}

ReadTransaction::~ReadTransaction()
{
    try {
        m_connection.execute("COMMIT");
    } catch (...) {
        try {
            m_connection.execute("ROLLBACK");
        } catch (...) {}
    }
}

Database::Database(std::filesystem::path file, SyncMode sync)
    : m_lock(file, StoreLock::Mode::shared), m_file(std::move(file)), m_sync(sync)
{
    auto first = std::make_unique<Connection>(m_file, &m_writeLock, m_sync);
    migrate(*first);
    m_idle.push_back(std::move(first));
}

Database::Lease::Lease(Database &owner, std::unique_ptr<Connection> connection)
    : m_owner(&owner), m_connection(std::move(connection))
{}

Database::Lease::~Lease()
{
    if (m_connection)
        m_owner->giveBack(std::move(m_connection));
}

Database::Lease Database::connection()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            auto connection = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(*this, std::move(connection));
        }
    }
    return Lease(*this, std::make_unique<Connection>(m_file, &m_writeLock, m_sync));
}

void Database::giveBack(std::unique_ptr<Connection> connection)
{
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(connection));
}
