#pragma once

#include "store/database.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Opens the store that `--database` names and brings its schema up to date: nothing gives the
// SQLite file `file`; "postgresql://..." or "postgres://..." a PostgreSQL database. Throws
// DatabaseError when the text is neither, DatabaseUnavailable when the database cannot be
// reached.
std::unique_ptr<Database> openStore(const std::optional<std::string> &url,
                                    const std::filesystem::path &file,
                                    SyncMode sync = SyncMode::full);

// True when the text names a PostgreSQL database.
bool isPostgresUrl(std::string_view url);
