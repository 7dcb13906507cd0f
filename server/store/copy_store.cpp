#include "store/copy_store.h"

#include "store/postgres_database.h"
#include "store/sqlite_database.h"
#include "store/store_lock.h"

#include <sodium.h>

#include <array>
#include <optional>

namespace {

struct TableShape
{
    const char *name;
    const char *columns;
    int columnCount;
    const char *order;
    // The id column whose sequence follows the copy, if any.
    const char *identity;
};

// Every table that holds data of its own, parents first; what the stores derive from them
// (counts, search indexes) is rebuilt by the target's triggers and indexes.
constexpr std::array tables = {
    TableShape{"companies",
               "id, name, ifu, environment, created_at, authority_url, authority_token", 7, "id",
               "id"},
    TableShape{"users", "id, company_id, email, full_name, password_hash, created_at", 6, "id",
               "id"},
    TableShape{"sessions", "token_digest, user_id, expires_at", 3, "token_digest", nullptr},
    TableShape{"clients", "id, company_id, name, ifu, contact, address, sort_key, search_text", 8,
               "id", "id"},
    TableShape{"invoices",
               "id, company_id, type, status, created_at, confirmed_at, company_name, ifu, "
               "dgi_uid, estimated_total, dgi_total, reconciliation, request, dgi_responses, "
               "idempotency_key, request_digest, search_text",
               17, "id", "id"},
    TableShape{"simulator_requests",
               "uid, ifu, type, figures, expires_at, state, code, confirmation", 8, "uid", nullptr},
    TableShape{"simulator_counters", "ifu, type, n", 3, "ifu, type", nullptr},
};

std::string selectAll(const TableShape &table)
{
    return std::string("SELECT ") + table.columns + " FROM " + table.name + " ORDER BY "
        + table.order;
}

// The count and SHA-256 of a table's rows in key order, each value written with its length
// (NULL apart), so that both stores give the same text for the same rows.
struct TableSum
{
    std::int64_t rows = 0;
    std::string digest;
    bool operator==(const TableSum &) const = default;
};

TableSum sumOf(Connection &connection, const TableShape &table)
{
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    TableSum sum;
    auto rows = connection.prepare(selectAll(table));
    while (rows.step()) {
        ++sum.rows;
        for (int column = 0; column < table.columnCount; ++column) {
            const auto value = rows.optionalText(column);
            const std::string head =
                value ? std::to_string(value->size()) + ':' : std::string("null;");
            crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char *>(head.data()),
                                      head.size());
            if (value)
                crypto_hash_sha256_update(
                    &state, reinterpret_cast<const unsigned char *>(value->data()), value->size());
        }
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    sum.digest.assign(reinterpret_cast<const char *>(digest), sizeof digest);
    return sum;
}

// The highest id that SQLite ever gave in the table, deleted rows included.
std::int64_t highestId(Connection &source, const TableShape &table)
{
    std::int64_t highest = 0;
    auto max = source.prepare(std::string("SELECT coalesce(max(") + table.identity + "), 0) FROM "
                              + table.name);
    if (max.step())
        highest = max.int64(0);
    auto given = source.prepare("SELECT seq FROM sqlite_sequence WHERE name = ?");
    given.bind(1, table.name);
    if (given.step())
        highest = std::max(highest, given.int64(0));
    return highest;
}

// Refuses a target that holds anything: tables of another program, or rows of ours.
void checkEmpty(const std::string &url)
{
    PostgresConnection target(url);
    auto foreign =
        target.prepare("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema() "
                       "AND tablename <> 'schema_version' AND NOT EXISTS (SELECT 1 FROM pg_tables "
                       "WHERE schemaname = current_schema() AND tablename = 'schema_version')");
    foreign.step();
    if (foreign.int64(0) > 0)
        throw StoreBusyError("la base cible contient déjà des tables : copy-store ne copie que "
                             "dans une base vide");
}

} // namespace

std::vector<CopiedTable> copyStore(const std::filesystem::path &file, const std::string &url)
{
    if (!std::filesystem::exists(file))
        throw StoreBusyError("pas de données à copier : " + file.string() + " n'existe pas");
    // A server or a command that still had the folder open could write after the copy, and
    // that would be lost: none may have it open when the copy starts (the lock is let go at
    // once, and the copy opens the folder as the commands do).
    StoreLock(file, StoreLock::Mode::exclusive);
    checkEmpty(url);
    SqliteDatabase sourceStore(file);
    PostgresDatabase targetStore(url);
    auto source = sourceStore.connection();
    auto target = targetStore.connection();

    ReadTransaction snapshot(*source);
    {
        Transaction transaction(*target);
        // Two copies started together: the second waits, then finds the first's rows.
        transaction.hold("copy-store");
        for (const auto &table : tables) {
            auto rows = target->prepare(std::string("SELECT 1 FROM ") + table.name + " LIMIT 1");
            if (rows.step())
                throw StoreBusyError(std::string("la base cible contient déjà des données (table ")
                                     + table.name
                                     + ") : copy-store ne copie que dans une base vide");
        }
        for (const auto &table : tables) {
            std::string placeholders;
            for (int column = 0; column < table.columnCount; ++column)
                placeholders += column ? ", ?" : "?";
            const std::string insert = std::string("INSERT INTO ") + table.name + " ("
                + table.columns + ") VALUES (" + placeholders + ")";
            auto rows = source->prepare(selectAll(table));
            while (rows.step()) {
                auto row = target->prepare(insert);
                for (int column = 0; column < table.columnCount; ++column)
                    row.bind(column + 1, rows.optionalText(column));
                row.run();
            }
            if (table.identity) {
                const auto highest = highestId(*source, table);
                target
                    ->prepare(std::string("SELECT setval(pg_get_serial_sequence('") + table.name
                              + "', '" + table.identity + "'), ?::bigint, ?::boolean)")
                    .bind(1, std::max<std::int64_t>(highest, 1))
                    .bind(2, highest > 0 ? "true" : "false")
                    .run();
            }
        }
        transaction.commit();
    }
    targetStore.upkeep();
    // The planner's statistics of the tables just filled, so that the first requests of a
    // server on them are planned for what they hold rather than for empty tables.
    target->execute("ANALYZE");

    std::vector<CopiedTable> copied;
    for (const auto &table : tables) {
        const auto before = sumOf(*source, table);
        const auto after = sumOf(*target, table);
        if (before != after)
            throw DatabaseError(std::string("la copie de la table ") + table.name
                                + " ne correspond pas à l'original (" + std::to_string(after.rows)
                                + " lignes pour " + std::to_string(before.rows) + ")");
        copied.push_back({table.name, before.rows});
    }
    return copied;
}
