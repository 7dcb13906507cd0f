#include "store/sqlite_database.h"

#include "store/schema.h"

#include <sqlite3.h>

SqliteCursor::~SqliteCursor() { sqlite3_finalize(m_handle); }

void SqliteCursor::bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_handle, index, value) != SQLITE_OK)
        m_connection.fail("bind");
}

void SqliteCursor::bind(int index, std::string_view value)
{
    if (sqlite3_bind_text(m_handle, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT)
        != SQLITE_OK)
        m_connection.fail("bind");
}

void SqliteCursor::bindNull(int index)
{
    if (sqlite3_bind_null(m_handle, index) != SQLITE_OK)
        m_connection.fail("bind");
}

bool SqliteCursor::step()
{
    const int rc = sqlite3_step(m_handle);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_connection.fail("step");
}

std::int64_t SqliteCursor::int64(int column) const
{
    return sqlite3_column_int64(m_handle, column);
}

std::string SqliteCursor::text(int column) const
{
    const auto *bytes = sqlite3_column_text(m_handle, column);
    if (!bytes)
        return {};
    return {reinterpret_cast<const char *>(bytes),
            static_cast<std::size_t>(sqlite3_column_bytes(m_handle, column))};
}

bool SqliteCursor::isNull(int column) const
{
    return sqlite3_column_type(m_handle, column) == SQLITE_NULL;
}

void SqliteCursor::reset()
{
    sqlite3_reset(m_handle);
    sqlite3_clear_bindings(m_handle);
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

SqliteConnection::SqliteConnection(const std::filesystem::path &file, std::mutex *writeLock,
                                   SyncMode sync)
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

SqliteConnection::~SqliteConnection()
{
    m_cursors.clear();
    sqlite3_close(m_db);
}

void SqliteConnection::execute(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw DatabaseError(message);
    }
}

Cursor &SqliteConnection::cursor(const std::string &sql)
{
    auto found = m_cursors.find(sql);
    if (found == m_cursors.end()) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v3(m_db, sql.c_str(), static_cast<int>(sql.size()),
                               SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
            != SQLITE_OK)
            fail("prepare");
        found = m_cursors.emplace(sql, std::make_unique<SqliteCursor>(*this, statement)).first;
    }
    return *found->second;
}

int SqliteConnection::changes() const { return sqlite3_changes(m_db); }

void SqliteConnection::beginWrite()
{
    if (m_writeLock)
        m_writer = std::unique_lock(*m_writeLock);
    try {
        execute("BEGIN IMMEDIATE");
    } catch (...) {
        endWrite();
        throw;
    }
}

void SqliteConnection::beginRead() { execute("BEGIN"); }

void SqliteConnection::commit()
{
    execute("COMMIT");
    endWrite();
}

void SqliteConnection::rollback()
{
    try {
        execute("ROLLBACK");
    } catch (...) {
        endWrite();
        throw;
    }
    endWrite();
}

void SqliteConnection::endWrite()
{
    if (m_writer.owns_lock())
        m_writer.unlock();
}

void SqliteConnection::fail(const char *what) const
{
    throw DatabaseError(std::string("database ") + what + ": " + sqlite3_errmsg(m_db));
}

namespace {

class KeyedGuard : public Database::Guard
{
public:
    explicit KeyedGuard(std::unique_ptr<KeyedLocks::Guard> guard) : m_guard(std::move(guard)) {}

private:
    std::unique_ptr<KeyedLocks::Guard> m_guard;
};

} // namespace

SqliteDatabase::SqliteDatabase(std::filesystem::path file, SyncMode sync)
    : m_lock(file, StoreLock::Mode::shared), m_file(std::move(file)), m_sync(sync)
{
    auto first = open();
    migrate(*first);
    keep(std::move(first));
}

std::unique_ptr<Connection> SqliteDatabase::open()
{
    return std::make_unique<SqliteConnection>(m_file, &m_writeLock, m_sync);
}

std::unique_ptr<Database::Guard> SqliteDatabase::lock(const std::string &key)
{
    return std::make_unique<KeyedGuard>(std::make_unique<KeyedLocks::Guard>(m_keyedLocks, key));
}

std::unique_ptr<Database::Guard> SqliteDatabase::tryLock(const std::string &key)
{
    auto guard = m_keyedLocks.tryLock(key);
    return guard ? std::make_unique<KeyedGuard>(std::move(guard)) : nullptr;
}
