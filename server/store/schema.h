#pragma once

class Connection;

// Brings the database up to the newest schema version, one migration per transaction.
// The version lives in PRAGMA user_version. Fails on a file written by a newer server.
void migrate(Connection &connection);
