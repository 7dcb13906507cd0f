#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// One table copied: its name and how many rows it holds on both sides.
struct CopiedTable
{
    std::string name;
    std::int64_t rows = 0;
};

// Copies every table of the SQLite store `file` into the PostgreSQL database `url`, in one
// transaction: ids kept, the id sequences set past every id ever given (deleted ones included),
// then the rows of each table counted and checksummed on both sides. Refused (StoreBusyError,
// nothing written) when the target holds data of any kind; throws DatabaseError when the
// copy does not match its source.
std::vector<CopiedTable> copyStore(const std::filesystem::path &file, const std::string &url);
