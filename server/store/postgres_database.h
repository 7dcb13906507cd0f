#pragma once

#include "store/database.h"

#include <string>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

class PostgresConnection;

// A statement prepared on the server under a name of its connection's; its parameters travel
// as text and its rows come back as text.
class PostgresCursor : public Cursor
{
public:
    // `positions`: see PostgresSql.
    PostgresCursor(PostgresConnection &connection, std::string name, std::vector<int> positions,
                   int count);
    ~PostgresCursor() override;

    void bind(int index, std::int64_t value) override;
    void bind(int index, std::string_view value) override;
    void bindNull(int index) override;
    bool step() override;
    std::int64_t int64(int column) const override;
    std::string text(int column) const override;
    bool isNull(int column) const override;
    void reset() override;

private:
    std::optional<std::string> &parameter(int index);

    PostgresConnection &m_connection;
    std::string m_name;
    std::vector<int> m_positions;
    std::vector<std::optional<std::string>> m_parameters;
    pg_result *m_result = nullptr;
    int m_row = -1;
};

// One libpq connection. Errors that come from a lost connection throw DatabaseUnavailable and
// leave it unusable, so that the pool drops it.
class PostgresConnection : public Connection
{
public:
    explicit PostgresConnection(const std::string &url);
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection &) = delete;
    PostgresConnection &operator=(const PostgresConnection &) = delete;

    StoreKind kind() const override { return StoreKind::postgres; }
    void execute(const char *sql) override;
    int changes() const override { return m_changes; }
    void beginWrite() override;
    void beginRead() override;
    void commit() override;
    void rollback() override;
    void holdUntilEnd(std::string_view key) override;
    bool usable() const override;

    // Runs a prepared statement; the result belongs to the caller.
    pg_result *run(const std::string &name, const std::vector<std::optional<std::string>> &values);
    // Checks a result: throws, and frees it, unless it holds rows or a completed command.
    void check(pg_result *result, const char *what);

protected:
    Cursor &cursor(const std::string &sql) override;

private:
    pg_conn *m_connection = nullptr;
    int m_changes = 0;
    std::unordered_map<std::string, std::unique_ptr<PostgresCursor>> m_cursors;
};

// A PostgreSQL database that several server processes may share. Its locks live in the
// database (advisory locks), so that they hold across processes.
class PostgresDatabase : public Database
{
public:
    // Connects, and brings the schema up to date under a database-wide lock. Throws
    // DatabaseUnavailable when the database cannot be reached.
    explicit PostgresDatabase(std::string url);

    StoreKind kind() const override { return StoreKind::postgres; }
    std::unique_ptr<Guard> lock(const std::string &key) override;
    std::unique_ptr<Guard> tryLock(const std::string &key) override;
    std::string describe() const override;
    void upkeep() override;

protected:
    std::unique_ptr<Connection> open() override;

private:
    std::string m_url;
    // Whether the last upkeep moved counts' changes (upkeep runs on one thread at a time).
    bool m_movedChanges = false;
};

// A statement's text for PostgreSQL, whose parameters are numbered $1, $2... without gaps.
struct PostgresSql
{
    std::string text;
    // For the SQLite-style number N of each parameter, positions[N - 1] is its PostgreSQL
    // number, or 0 when the text does not use it (binding it does nothing).
    std::vector<int> positions;
    int count = 0;
};

// The SQL with its parameters written `?` or `?N` (SQLite's way) rewritten as PostgreSQL's
// `$N`; text between quotes is left as it is.
PostgresSql postgresParameters(const std::string &sql);

// The 64-bit key of an advisory lock named `key`, the same in every process.
std::int64_t advisoryKey(std::string_view key);
