#pragma once

#include <cstdint>

class Connection;

// The schema version that migratePostgres() brings a PostgreSQL database to.
std::int64_t newestPostgresSchemaVersion();

// Brings a PostgreSQL database up to the newest schema version, one migration per transaction,
// under a lock of the whole database: of several processes that start together, one migrates
// and the others wait, then find nothing left to do. The version lives in the table
// schema_version. Fails on a database written by a newer server.
void migratePostgres(Connection &connection);
