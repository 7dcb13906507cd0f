/*
 * Runs SQL written with SQLite-style parameters on PostgreSQL through libpq. A connection rewrites
 * and prepares each distinct statement once, then caches a cursor that holds its bound values and
 * current result; the cursor's first step calls back into the connection to execute it. Results
 * pass through one check, which records the change count or turns a failure into an exception. The
 * database class migrates the schema on its first connection and builds its locks on sessions that
 * a guard keeps leased.
 */
#include "store/postgres_database.h"

#include "store/postgres_schema.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstring>

namespace {

// The message of libpq's last error, on one line.
std::string lastError(const pg_conn *connection)
{
    std::string message = PQerrorMessage(connection);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    for (auto &c : message)
        if (c == '\n')
            c = ' ';
    return message;
}

} // namespace

PostgresSql postgresParameters(const std::string &sql)
{
    // Every parameter's place in the text and its number, as SQLite reads them.
    struct Use
    {
        std::size_t at;
        std::size_t length;
        int number;
    };
    std::vector<Use> uses;
    int highest = 0;
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        // A doubled quote needs no case of its own: in 'it''s' the second quote ends the text and
        // the third starts it again.
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        if (c != '?')
            continue;
        std::size_t end = i + 1;
        while (end < sql.size() && sql[end] >= '0' && sql[end] <= '9')
            ++end;
        // A bare ? takes one more than the highest number so far, so "?5, ?" reads as 5 and 6.
        int number = highest + 1;
        if (end > i + 1)
            std::from_chars(sql.data() + i + 1, sql.data() + end, number);
        highest = std::max(highest, number);
        uses.push_back({i, end - i, number});
        i = end - 1;
    }
    // PostgreSQL wants every number from 1 up used: the numbers used are renumbered in order.
    PostgresSql result;
    // For "?3 = ? OR ?3" the numbers are 3, 4, 3: the marks are 0, 0, 1, 1, the positions become
    // 0, 0, 1, 2, and the text "$1 = $2 OR $1" with a count of 2.
    result.positions.assign(static_cast<std::size_t>(highest), 0);
    for (const auto &use : uses)
        result.positions[static_cast<std::size_t>(use.number - 1)] = 1;
    int next = 0;
    for (auto &position : result.positions)
        if (position)
            position = ++next;
    std::size_t copied = 0;
    for (const auto &use : uses) {
        result.text.append(sql, copied, use.at - copied);
        result.text +=
            '$' + std::to_string(result.positions[static_cast<std::size_t>(use.number - 1)]);
        copied = use.at + use.length;
    }
    result.text.append(sql, copied);
    result.count = next;
    return result;
}

std::int64_t advisoryKey(std::string_view key)
{
    // FNV-1a: stable across processes and builds.
    std::uint64_t hash = 14695981039346656037ULL;
    // Bytes are read unsigned: a sign-extended byte above 127 would change the key, and processes
    // must agree on it to exclude each other.
    for (const unsigned char c : key) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    // The upper half of the hashes wraps to negative numbers, which bigint also holds. Two names
    // with the same hash would share one lock.
    return static_cast<std::int64_t>(hash);
}

PostgresCursor::PostgresCursor(PostgresConnection &connection, std::string name,
                               std::vector<int> positions, int count)
    : m_connection(connection), m_name(std::move(name)), m_positions(std::move(positions)),
      m_parameters(static_cast<std::size_t>(count))
{}

PostgresCursor::~PostgresCursor() { reset(); }

std::optional<std::string> &PostgresCursor::parameter(int index)
{
    // A parameter that the text never uses is bound to nothing.
    static thread_local std::optional<std::string> unused;
    // An index outside the text's numbers is ignored too. With positions 0, 0, 1, 2, index 4
    // reaches m_parameters[1] and index 1 the unused slot, which is per thread because connections
    // on different threads would otherwise write to the same one.
    if (index < 1 || static_cast<std::size_t>(index) > m_positions.size()
        || m_positions[static_cast<std::size_t>(index - 1)] == 0)
        return unused;
    return m_parameters[static_cast<std::size_t>(m_positions[static_cast<std::size_t>(index - 1)]
                                                 - 1)];
}

void PostgresCursor::bind(int index, std::int64_t value)
{
    parameter(index) = std::to_string(value);
}

void PostgresCursor::bind(int index, std::string_view value)
{
    parameter(index) = std::string(value);
}

void PostgresCursor::bindNull(int index) { parameter(index).reset(); }

bool PostgresCursor::step()
{
    // The statement runs on the first step only, so values bound later wait for a reset. Past the
    // last row the result is kept and further steps return false rather than run it again; if the
    // run throws, no result is stored.
    if (!m_result) {
        m_result = m_connection.run(m_name, m_parameters);
        m_row = -1;
    }
    ++m_row;
    return m_row < PQntuples(m_result);
}

std::int64_t PostgresCursor::int64(int column) const
{
    const char *value = PQgetvalue(m_result, m_row, column);
    std::int64_t number = 0;
    // A null column comes as empty text and leaves the number at 0; isNull tells it from a real
    // zero.
    std::from_chars(value, value + std::strlen(value), number);
    return number;
}

std::string PostgresCursor::text(int column) const
{
    return {PQgetvalue(m_result, m_row, column),
            static_cast<std::size_t>(PQgetlength(m_result, m_row, column))};
}

bool PostgresCursor::isNull(int column) const { return PQgetisnull(m_result, m_row, column) != 0; }

// Unlike SQLite's own reset, this also clears the bound values, so a cached cursor starts its next
// use with its parameters null.
void PostgresCursor::reset()
{
    if (m_result)
        PQclear(m_result);
    m_result = nullptr;
    m_row = -1;
    for (auto &parameter : m_parameters)
        parameter.reset();
}

PostgresConnection::PostgresConnection(const std::string &url)
    : m_connection(PQconnectdb(url.c_str()))
{
    if (!m_connection)
        throw DatabaseUnavailable("connexion à PostgreSQL impossible : mémoire épuisée");
    if (PQstatus(m_connection) != CONNECTION_OK) {
        // The message is copied first because its text belongs to the connection. The connection
        // is closed by hand, since a constructor that throws never reaches its destructor.
        const auto message = lastError(m_connection);
        PQfinish(m_connection);
        throw DatabaseUnavailable("connexion à PostgreSQL impossible : " + message);
    }
    // The server's notices (an object that already exists...) stay out of the log.
    PQsetNoticeProcessor(
        m_connection, [](void *, const char *) {}, nullptr);
    // Texts are compared and sorted byte by byte, as in SQLite, and stored as UTF-8.
    execute("SET client_encoding = 'UTF8'");
}

PostgresConnection::~PostgresConnection()
{
    // The cursors free their results and drop their references to this object before the session
    // ends; the prepared statements go with the session.
    m_cursors.clear();
    PQfinish(m_connection);
}

// Reads the state libpq remembers and sends nothing, so a server that has gone away shows only
// after a call has failed.
bool PostgresConnection::usable() const { return PQstatus(m_connection) == CONNECTION_OK; }

void PostgresConnection::check(pg_result *result, const char *what)
{
    const auto status = PQresultStatus(result);
    if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
        // The count is empty text for commands such as BEGIN, which gives 0. Each checked result
        // overwrites it, a prepare included, so it must be read right after its statement.
        const char *changed = PQcmdTuples(result);
        m_changes = *changed ? std::atoi(changed) : 0;
        return;
    }
    // libpq can return no result at all, for instance when memory runs out; the message then comes
    // from the connection. It is copied before the result that owns it is freed.
    std::string message = result ? PQresultErrorMessage(result) : lastError(m_connection);
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    PQclear(result);
    // The connection's state, not the error's text, separates a lost server from a statement that
    // was refused.
    if (PQstatus(m_connection) != CONNECTION_OK)
        throw DatabaseUnavailable(std::string("database ") + what + ": " + message);
    throw DatabaseError(std::string("database ") + what + ": " + message);
}

void PostgresConnection::execute(const char *sql)
{
    auto *result = PQexec(m_connection, sql);
    check(result, "execute");
    PQclear(result);
}

Cursor &PostgresConnection::cursor(const std::string &sql)
{
    auto found = m_cursors.find(sql);
    if (found == m_cursors.end()) {
        // Entries leave the cache only in the destructor, so its size gives a fresh name each
        // time: s0, s1, s2. A failed prepare adds no entry, and its name is used again.
        const auto name = "s" + std::to_string(m_cursors.size());
        auto translated = postgresParameters(sql);
        // No parameter types are given, so the server infers them from the text; this is why the
        // lock statements cast theirs to bigint.
        auto *result = PQprepare(m_connection, name.c_str(), translated.text.c_str(), 0, nullptr);
        check(result, "prepare");
        PQclear(result);
        found = m_cursors
                    .emplace(sql,
                             std::make_unique<PostgresCursor>(
                                 *this, name, std::move(translated.positions), translated.count))
                    .first;
    }
    return *found->second;
}

pg_result *PostgresConnection::run(const std::string &name,
                                   const std::vector<std::optional<std::string>> &values)
{
    // The pointers borrow the strings in `values`, which must stay unchanged until the call
    // returns; a null pointer sends SQL NULL. The final 0 asks for rows as text, which the
    // cursor's readers depend on.
    std::vector<const char *> pointers;
    pointers.reserve(values.size());
    for (const auto &value : values)
        pointers.push_back(value ? value->c_str() : nullptr);
    auto *result = PQexecPrepared(m_connection, name.c_str(), static_cast<int>(pointers.size()),
                                  pointers.data(), nullptr, nullptr, 0);
    check(result, "step");
    return result;
}

void PostgresConnection::beginWrite() { execute("BEGIN"); }

// REPEATABLE READ gives the whole transaction one snapshot, so a count and a page read one after
// the other agree; at the default level each statement would see newer commits.
void PostgresConnection::beginRead() { execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); }

void PostgresConnection::commit() { execute("COMMIT"); }

void PostgresConnection::rollback()
{
    // On a lost connection the server ends the transaction by itself, and sending ROLLBACK would
    // only throw.
    if (usable())
        execute("ROLLBACK");
}

void PostgresConnection::holdUntilEnd(std::string_view key)
{
    // The server frees this lock at commit or rollback. Outside a transaction it would end with
    // the statement itself, protecting nothing afterwards.
    prepare("SELECT pg_advisory_xact_lock(?::bigint)").bind(1, advisoryKey(key)).run();
}

namespace {

// A session's advisory lock, taken on a connection that the guard keeps leased, and released
// with it.
class AdvisoryGuard : public Database::Guard
{
public:
    AdvisoryGuard(Database::Lease lease, std::int64_t key) : m_lease(std::move(lease)), m_key(key)
    {}
    ~AdvisoryGuard() override
    {
        // A connection lost meanwhile has taken the lock with it.
        try {
            // The unlock must run in the session that took the lock. The lease is a member, so it
            // is given back only after this body has finished.
            if (m_lease->usable())
                m_lease->prepare("SELECT pg_advisory_unlock(?::bigint)").bind(1, m_key).run();
        } catch (...) {}
    }

private:
    Database::Lease m_lease;
    std::int64_t m_key;
};

} // namespace

PostgresDatabase::PostgresDatabase(std::string url) : m_url(std::move(url))
{
    auto first = open();
    // Migration comes before keep, so a connection is handed over only once the schema is current;
    // if it throws, the connection is closed and no database object exists.
    migratePostgres(*first);
    keep(std::move(first));
}

std::unique_ptr<Connection> PostgresDatabase::open()
{
    return std::make_unique<PostgresConnection>(m_url);
}

std::unique_ptr<Database::Guard> PostgresDatabase::lock(const std::string &key)
{
    auto lease = connection();
    const auto number = advisoryKey(key);
    // Waits on the server until the lock is granted. The connection stays leased for the guard's
    // whole life, so each held lock occupies one.
    lease->prepare("SELECT pg_advisory_lock(?::bigint)").bind(1, number).run();
    return std::make_unique<AdvisoryGuard>(std::move(lease), number);
}

std::string PostgresDatabase::describe() const
{
    char *error = nullptr;
    // Only the host and database name go into the description; a user or password in the address
    // is left out. On failure libpq allocates the error text, which has to be freed here.
    PQconninfoOption *options = PQconninfoParse(m_url.c_str(), &error);
    if (!options) {
        PQfreemem(error);
        return "PostgreSQL";
    }
    std::string host = "(local)";
    std::string name;
    for (auto *option = options; option->keyword; ++option) {
        // The parser lists each option it knows, with a null value for those the address does not
        // set.
        if (!option->val || !*option->val)
            continue;
        if (std::strcmp(option->keyword, "host") == 0)
            host = option->val;
        else if (std::strcmp(option->keyword, "dbname") == 0)
            name = option->val;
    }
    PQconninfoFree(options);
    return "PostgreSQL database " + name + " on " + host;
}

std::unique_ptr<Database::Guard> PostgresDatabase::tryLock(const std::string &key)
{
    auto lease = connection();
    const auto number = advisoryKey(key);
    auto taken = lease->prepare("SELECT pg_try_advisory_lock(?::bigint)");
    taken.bind(1, number);
    // A boolean arrives as the text "t" or "f". When another session holds the lock, the lease
    // ends here without a guard.
    if (!taken.step() || taken.text(0) != "t")
        return nullptr;
    return std::make_unique<AdvisoryGuard>(std::move(lease), number);
}

void PostgresDatabase::upkeep()
{
    // The counts' changes appended by the writers, folded into one count per block and status,
    // and one per block of every status (status ''); readers add the changes not folded yet.
    auto lease = connection();
    // Moving and adding are one statement, so no reader sees a change lost or counted twice. For
    // one company and block, changes A +1, A +1 and B -1 add 2 to A, -1 to B and 1 to ''. The
    // grouping matters: ON CONFLICT cannot update the same row twice in one statement.
    lease->execute("WITH moved AS (DELETE FROM invoice_block_changes "
                   "RETURNING company_id, status, block, n) "
                   "INSERT INTO invoice_blocks (company_id, status, block, n) "
                   "SELECT company_id, status, block, sum(n) FROM moved "
                   "GROUP BY company_id, status, block "
                   "UNION ALL SELECT company_id, '', block, sum(n) FROM moved "
                   "GROUP BY company_id, block "
                   "ON CONFLICT (company_id, status, block) "
                   "DO UPDATE SET n = invoice_blocks.n + excluded.n");
    // The rows moved stay in the table, dead, until a vacuum, and every reader would scan them;
    // autovacuum's next round may be a minute away. The round that moves rows vacuums the table,
    // and the next one again for the rows that a reader's snapshot still held the first time.
    const bool moved = lease->changes() > 0;
    // The count was read before this, as VACUUM resets it. If a round moves rows and the next two
    // move none, the first two vacuum and the third does not. VACUUM cannot run inside a
    // transaction, so none may be open on this lease.
    if (moved || m_movedChanges)
        lease->execute("VACUUM (SKIP_LOCKED) invoice_block_changes");
    m_movedChanges = moved;
}
