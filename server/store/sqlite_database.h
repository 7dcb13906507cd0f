#pragma once

#include "core/keyed_locks.h"
#include "store/database.h"
#include "store/store_lock.h"

#include <filesystem>
#include <mutex>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

class SqliteConnection;

class SqliteCursor : public Cursor
{
public:
    SqliteCursor(SqliteConnection &connection, sqlite3_stmt *handle)
        : m_connection(connection), m_handle(handle)
    {}
    ~SqliteCursor() override;

    void bind(int index, std::int64_t value) override;
    void bind(int index, std::string_view value) override;
    void bindNull(int index) override;
    bool step() override;
    std::int64_t int64(int column) const override;
    std::string text(int column) const override;
    bool isNull(int column) const override;
    void reset() override;

private:
    SqliteConnection &m_connection;
    sqlite3_stmt *m_handle;
};

// One SQLite connection with its own cache of prepared statements.
class SqliteConnection : public Connection
{
public:
    // `writeLock`, when given, is taken by every write transaction on this connection: writers
    // of one process queue on it instead of polling SQLite's lock.
    explicit SqliteConnection(const std::filesystem::path &file, std::mutex *writeLock = nullptr,
                              SyncMode sync = SyncMode::full);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    StoreKind kind() const override { return StoreKind::sqlite; }
    void execute(const char *sql) override;
    int changes() const override;
    void beginWrite() override;
    void beginRead() override;
    void commit() override;
    void rollback() override;
    void holdUntilEnd(std::string_view) override {}
    [[noreturn]] void fail(const char *what) const;

protected:
    Cursor &cursor(const std::string &sql) override;

private:
    void endWrite();

    sqlite3 *m_db = nullptr;
    std::mutex *m_writeLock = nullptr;
    std::unique_lock<std::mutex> m_writer;
    std::unordered_map<std::string, std::unique_ptr<SqliteCursor>> m_cursors;
};

// The SQLite file of a data folder. It holds the store's shared lock for its whole life, so
// that no restore replaces the file under it. One process serves a file: its locks are kept in
// memory.
class SqliteDatabase : public Database
{
public:
    // Opens (creating when needed) the file and brings its schema up to date. Throws
    // StoreBusyError while a restore replaces the file.
    explicit SqliteDatabase(std::filesystem::path file, SyncMode sync = SyncMode::full);

    StoreKind kind() const override { return StoreKind::sqlite; }
    std::unique_ptr<Guard> lock(const std::string &key) override;
    std::unique_ptr<Guard> tryLock(const std::string &key) override;
    std::string describe() const override { return m_file.string(); }
    const std::filesystem::path &file() const { return m_file; }
    SyncMode sync() const { return m_sync; }

protected:
    std::unique_ptr<Connection> open() override;

private:
    StoreLock m_lock;
    std::filesystem::path m_file;
    SyncMode m_sync;
    std::mutex m_writeLock;
    KeyedLocks m_keyedLocks;
};
