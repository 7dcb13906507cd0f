#pragma once

#include "core/service_unavailable.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class DatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The database cannot be reached (its server is down, or the connection to it was lost): the
// request may be tried again once it is back. Nothing of a transaction cut short is kept.
class DatabaseUnavailable : public ServiceUnavailable
{
public:
    using ServiceUnavailable::ServiceUnavailable;
};

// Which store a connection speaks to: the few queries whose SQL differs ask it.
enum class StoreKind { sqlite, postgres };

// How far a commit goes before it returns. `full`: the log is synced to the disk, so a commit
// survives a power cut. `normal`: the commit is in the log (it survives a killed process) and
// the log is synced at checkpoints, so a power cut may lose the last commits.
enum class SyncMode { full, normal };

// A prepared statement of one connection, kept by it for reuse. Parameters are numbered from 1;
// the SQL names them `?` (the next number) or `?N`, in both stores.
class Cursor
{
public:
    virtual ~Cursor() = default;
    virtual void bind(int index, std::int64_t value) = 0;
    virtual void bind(int index, std::string_view value) = 0;
    virtual void bindNull(int index) = 0;
    virtual bool step() = 0;
    virtual std::int64_t int64(int column) const = 0;
    virtual std::string text(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    // Forgets the rows and bindings of the last use.
    virtual void reset() = 0;
};

// One use of a cached prepared statement: binds parameters, steps through rows, and resets the
// statement when it goes out of scope so that the next user starts clean.
class Statement
{
public:
    explicit Statement(Cursor &cursor) : m_cursor(cursor) {}
    ~Statement() { m_cursor.reset(); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, std::int64_t value)
    {
        m_cursor.bind(index, value);
        return *this;
    }
    Statement &bind(int index, std::string_view value)
    {
        m_cursor.bind(index, value);
        return *this;
    }
    Statement &bind(int index, const std::string &value)
    {
        return bind(index, std::string_view(value));
    }
    Statement &bind(int index, const char *value) { return bind(index, std::string_view(value)); }
    Statement &bind(int index, const std::optional<std::string> &value)
    {
        return value ? bind(index, std::string_view(*value)) : bindNull(index);
    }
    Statement &bind(int index, const std::optional<std::int64_t> &value)
    {
        return value ? bind(index, *value) : bindNull(index);
    }
    Statement &bindNull(int index)
    {
        m_cursor.bindNull(index);
        return *this;
    }

    // Advances to the next row; false when there is none left.
    bool step() { return m_cursor.step(); }
    // Runs a statement that returns no rows.
    void run()
    {
        while (step()) {}
    }

    std::int64_t int64(int column) const { return m_cursor.int64(column); }
    std::string text(int column) const { return m_cursor.text(column); }
    std::optional<std::string> optionalText(int column) const
    {
        return m_cursor.isNull(column) ? std::nullopt : std::optional(text(column));
    }
    std::optional<std::int64_t> optionalInt64(int column) const
    {
        return m_cursor.isNull(column) ? std::nullopt : std::optional(int64(column));
    }

private:
    Cursor &m_cursor;
};

// One connection to the store with its own cache of prepared statements. Not shared between
// threads.
class Connection
{
public:
    virtual ~Connection() = default;

    virtual StoreKind kind() const = 0;
    virtual void execute(const char *sql) = 0;
    Statement prepare(const std::string &sql) { return Statement(cursor(sql)); }
    // Rows changed by the last statement run.
    virtual int changes() const = 0;

    // A transaction that writes: on SQLite it holds the file's write lock from the start, so
    // writers never deadlock while upgrading a read lock and writes of one store are one after
    // the other.
    virtual void beginWrite() = 0;
    // A read-only snapshot: every query inside sees the store at one moment.
    virtual void beginRead() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // Inside a write transaction: waits until no other transaction, of this process or any
    // other on the store, holds `key`, then holds it until the transaction ends. On SQLite the
    // write transaction already excludes every other writer, so it has nothing to do.
    virtual void holdUntilEnd(std::string_view key) = 0;
    // False once the connection is known to be broken: the pool drops it.
    virtual bool usable() const { return true; }

protected:
    virtual Cursor &cursor(const std::string &sql) = 0;
};

// Every write runs in one of these. Rolls back unless committed.
class Transaction
{
public:
    explicit Transaction(Connection &connection) : m_connection(connection)
    {
        m_connection.beginWrite();
    }
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();
    // See Connection::holdUntilEnd.
    void hold(std::string_view key) { m_connection.holdUntilEnd(key); }

private:
    Connection &m_connection;
    bool m_open = true;
};

// A read-only snapshot: every query inside sees the database at one moment.
class ReadTransaction
{
public:
    explicit ReadTransaction(Connection &connection) : m_connection(connection)
    {
        m_connection.beginRead();
    }
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    Connection &m_connection;
};

// Brings a store's schema from the version that `version` reads up to `newest`, one step per
// write transaction. Each step reads the version it starts from inside its transaction, so two
// processes opening the store at once never apply one twice; `step(current)` applies the step
// from `current` and records current + 1. Throws DatabaseError on a store written by a newer
// server.
void migrateInSteps(Connection &connection, std::int64_t newest,
                    const std::function<std::int64_t(Connection &)> &version,
                    const std::function<void(Connection &, std::int64_t current)> &step);

// The store and a pool of connections to it, one lent to each request at a time.
class Database
{
public:
    virtual ~Database() = default;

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

    // Held while it lives; see lock().
    class Guard
    {
    public:
        virtual ~Guard() = default;
    };

    Lease connection();
    virtual StoreKind kind() const = 0;
    // Waits until no other holder, in this process or any other serving the store, holds
    // `key`, and holds it until the guard is destroyed. For work that spans several
    // transactions, or calls outside while others must wait (a submission under its
    // idempotency key).
    virtual std::unique_ptr<Guard> lock(const std::string &key) = 0;
    // As lock(), without waiting: nothing when another holds the key.
    virtual std::unique_ptr<Guard> tryLock(const std::string &key) = 0;
    // Housekeeping that a serving process runs every second or so.
    virtual void upkeep() {}
    // Where the data is, for the log: a file, or a database's host and name (never a
    // password).
    virtual std::string describe() const = 0;

protected:
    // A new connection, for the pool.
    virtual std::unique_ptr<Connection> open() = 0;
    // Puts the first connection in the pool; the subclass has made it while bringing the
    // schema up to date.
    void keep(std::unique_ptr<Connection> connection);

private:
    void giveBack(std::unique_ptr<Connection> connection);

    std::mutex m_mutex;
    std::vector<std::unique_ptr<Connection>> m_idle;
};
