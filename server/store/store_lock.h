#pragma once

#include <filesystem>
#include <stdexcept>

// The store is in use in a way that forbids what was asked; the text, in French, says how.
class StoreBusyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Who has a store open. Every process that opens it (the server for its whole life, the
// administrative commands and backups for their own) holds a shared lock on a file beside it,
// "<store>.lock"; a restore, which replaces the store, holds it alone, and a copy to another
// store makes sure that no one holds it before it starts. The system releases the
// lock when the process ends, however it ends. The lock file itself stays.
class StoreLock
{
public:
    enum class Mode { shared, exclusive };

    // Takes the lock without waiting; throws StoreBusyError when it is held otherwise.
    StoreLock(const std::filesystem::path &store, Mode mode);
    ~StoreLock();
    StoreLock(const StoreLock &) = delete;
    StoreLock &operator=(const StoreLock &) = delete;

private:
    int m_fd = -1;
};
