#pragma once

#include <cstdint>

class Connection;

// The schema version that migrate() brings a database to: the newest this build reads.
std::int64_t newestSchemaVersion();

// Brings the database up to the newest schema version, one migration per transaction.
// The version lives in PRAGMA user_version. Fails on a file written by a newer server.
void migrate(Connection &connection);
