/*
 * Chooses the database class from the optional address alone: the file and sync mode reach only
 * SQLite, and the prefix test turns down other text, even empty, before a connection is tried.
 */
#include "store/open_store.h"

#include "store/postgres_database.h"
#include "store/sqlite_database.h"

bool isPostgresUrl(std::string_view url)
{
    return url.starts_with("postgresql://") || url.starts_with("postgres://");
}

std::unique_ptr<Database> openStore(const std::optional<std::string> &url,
                                    const std::filesystem::path &file, SyncMode sync)
{
    if (!url)
        return std::make_unique<SqliteDatabase>(file, sync);
    if (!isPostgresUrl(*url))
        throw DatabaseError("--database attend une adresse postgresql://… (ou postgres://…)");
    return std::make_unique<PostgresDatabase>(*url);
}
