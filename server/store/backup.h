#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>

// A backup or a restore that did not take place; the text, in French, says why. Nothing was
// changed: no file at the backup's name, the store as it was. (A file that cannot be written
// throws std::runtime_error, with a French text as well.)
class BackupError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Copies the store to `target` while it may be serving: the store as it stood at one moment (a
// read snapshot, which writers do not wait for), copied a piece at a time into a partial file
// beside `target`, checked (integrity_check, a store that this build reads), synced, and only
// then given the name `target`. The copy is one self-contained file, as sqlite3 or
// restoreStore take it. `stopRequested`, asked between pieces, drops the copy when it answers
// true (BackupError). Throws StoreBusyError while a restore replaces the store.
void backUpStore(const std::filesystem::path &store, const std::filesystem::path &target,
                 const std::function<bool()> &stopRequested = {});

struct RestoredStore
{
    // Where the store that the backup replaced was kept (with its write-ahead log, if any).
    std::optional<std::filesystem::path> replacedKeptAs;
};

// Puts a backup in the store's place. Refused (StoreBusyError) while any process has the store
// open, a server above all; refused (BackupError) when the store holds data (a company) unless
// `replaceData`, and when the backup is not a whole store of a schema this build reads: the
// backup is copied beside the store and checked before anything is replaced. The store that it
// replaces stays beside it under a dated name; the copy then takes the store's name by one
// rename, so that whatever ends the process, the store is the old one or the new one.
RestoredStore restoreStore(const std::filesystem::path &backup, const std::filesystem::path &store,
                           bool replaceData);
