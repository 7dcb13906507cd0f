#pragma once

#include "store/store_lock.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class DatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Connection;

// How far a commit goes before it returns. `full`: the log is synced to the disk, so a commit
// survives a power cut. `normal`: the commit is in the log (it survives a killed process) and
// the log is synced at checkpoints, so a power cut may lose the last commits.
enum class SyncMode { full, normal };

// One use of a cached prepared statement: binds parameters, steps through rows, and resets the
// statement when it goes out of scope so that the next user starts clean.
class Statement
{
public:
    Statement(Connection &connection, sqlite3_stmt *handle);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, std::int64_t value);
    Statement &bind(int index, std::string_view value);
    Statement &bind(int index, const std::string &value)
    {
        return bind(index, std::string_view(value));
    }
    Statement &bind(int index, const char *value) { return bind(index, std::string_view(value)); }
    Statement &bind(int index, const std::optional<std::string> &value);
    Statement &bind(int index, const std::optional<std::int64_t> &value);
    Statement &bindNull(int index);

    // Advances to the next row; false when there is none left.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    std::int64_t int64(int column) const;
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::optional<std::int64_t> optionalInt64(int column) const;

private:
    Connection &m_connection;
    sqlite3_stmt *m_handle;
};

// One SQLite connection with its own cache of prepared statements. Not shared between threads.
class Connection
{
public:
    // `writeLock`, when given, is taken by every Transaction on this connection: writers of one
    // process queue on it instead of polling SQLite's lock.
    explicit Connection(const std::filesystem::path &file, std::mutex *writeLock = nullptr,
                        SyncMode sync = SyncMode::full);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void execute(const char *sql);
    Statement prepare(const std::string &sql);
    std::int64_t lastInsertId() const;
    int changes() const;
    [[noreturn]] void fail(const char *what) const;
    std::mutex *writeLock() const { return m_writeLock; }

private:
    sqlite3 *m_db = nullptr;
    std::mutex *m_writeLock = nullptr;
    std::unordered_map<std::string, sqlite3_stmt *> m_statements;
};

// Every write runs in one of these. BEGIN IMMEDIATE takes the write lock up front so that two
// writers never deadlock while upgrading a read lock. Rolls back unless committed.
class Transaction
{
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Connection &m_connection;
    std::unique_lock<std::mutex> m_writer;
    bool m_open = true;
};

// A read-only snapshot: every query inside sees the database at one moment.
class ReadTransaction
{
public:
    explicit ReadTransaction(Connection &connection);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    Connection &m_connection;
};

// The database file and a pool of connections to it, one lent to each request at a time. It
// holds the store's shared lock for its whole life, so that no restore replaces the file under
// it.
class Database
{
public:
    // Opens (creating when needed) the file and brings its schema up to date. Throws
    // StoreBusyError while a restore replaces the file.
    explicit Database(std::filesystem::path file, SyncMode sync = SyncMode::full);

    class Lease
    {
    public:
        Lease(Database &owner, std::unique_ptr<Connection> connection);
        ~Lease();
        Lease(Lease &&) = default;
        Connection &operator*() { return *m_connection; }
        Connection *operator->() { return m_connection.get(); }

    private:
        Database *m_owner;
        std::unique_ptr<Connection> m_connection;
    };

    Lease connection();
    const std::filesystem::path &file() const { return m_file; }
    SyncMode sync() const { return m_sync; }

private:
    void giveBack(std::unique_ptr<Connection> connection);

    StoreLock m_lock;
    std::filesystem::path m_file;
    SyncMode m_sync;
    std::mutex m_writeLock;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Connection>> m_idle;
};
