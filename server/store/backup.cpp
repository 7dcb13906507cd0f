#include "store/backup.h"

#include "core/clock.h"
#include "core/partial_file.h"
#include "store/schema.h"
#include "store/store_lock.h"

#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// About 4 MiB of 4 KiB pages: between two pieces the copy looks whether it must stop.
constexpr int pagesPerStep = 1024;

// The tables that make a file a store of this server.
constexpr const char *storeTables[] = {"companies", "users", "clients", "invoices"};

// One SQLite file opened for a backup's own work, outside the server's connection pool.
class SqliteFile
{
public:
    SqliteFile(const fs::path &file, int flags, std::string name) : m_name(std::move(name))
    {
        const int rc = sqlite3_open_v2(file.c_str(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const std::string reason = m_db ? sqlite3_errmsg(m_db) : "mémoire épuisée";
            sqlite3_close(m_db);
            throw BackupError("impossible d'ouvrir " + m_name + " : " + reason);
        }
        sqlite3_busy_timeout(m_db, 10000);
    }
    ~SqliteFile() { sqlite3_close(m_db); }
    SqliteFile(const SqliteFile &) = delete;
    SqliteFile &operator=(const SqliteFile &) = delete;

    sqlite3 *handle() const { return m_db; }
    const std::string &name() const { return m_name; }

    void execute(const char *sql)
    {
        char *error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string reason = error ? error : sqlite3_errmsg(m_db);
            sqlite3_free(error);
            throw BackupError(m_name + " n'est pas lisible : " + reason);
        }
    }

    // The first column of the first row that `sql` gives (empty when none).
    std::string firstValue(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw BackupError(m_name + " n'est pas lisible : " + sqlite3_errmsg(m_db));
        const int rc = sqlite3_step(statement);
        std::string value;
        if (rc == SQLITE_ROW && sqlite3_column_text(statement, 0))
            value = reinterpret_cast<const char *>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw BackupError(m_name + " n'est pas lisible : " + sqlite3_errmsg(m_db));
        return value;
    }

private:
    sqlite3 *m_db = nullptr;
    std::string m_name;
};

// Makes the copy at `file` one self-contained file and checks it whole: a store of this server
// of a schema this build reads. `name` names it in the refusals.
void checkCopy(const fs::path &file, const std::string &name)
{
    SqliteFile copy(file, SQLITE_OPEN_READWRITE, name);
    // A copy of a store in WAL mode says so in its header: back to a rollback journal, which
    // needs no file beside it.
    copy.execute("PRAGMA journal_mode=DELETE");
    const auto verdict = copy.firstValue("PRAGMA integrity_check(1)");
    if (verdict != "ok")
        throw BackupError(name + " est endommagé (integrity_check : " + verdict + ")");
    for (const char *table : storeTables) {
        const std::string sql =
            std::string("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = '")
            + table + "'";
        if (copy.firstValue(sql.c_str()) != "1")
            throw BackupError(name + " n'est pas une base de fiscadesk-server (pas de table "
                              + table + ")");
    }
    const auto version = std::stoll("0" + copy.firstValue("PRAGMA user_version"));
    if (version > newestSchemaVersion())
        throw BackupError(name + " vient d'un fiscadesk-server plus récent (schéma "
                          + std::to_string(version) + " ; celui-ci lit jusqu'au schéma "
                          + std::to_string(newestSchemaVersion()) + ")");
}

// Whether the store holds anything to lose: a company (everything else belongs to one). A file
// that cannot be read is taken as holding data.
bool holdsData(const fs::path &store)
{
    if (!fs::exists(store))
        return false;
    try {
        SqliteFile current(store, SQLITE_OPEN_READWRITE, store.string());
        if (current.firstValue("SELECT count(*) FROM sqlite_schema WHERE name = 'companies'")
            == "0")
            return false;
        return current.firstValue("SELECT EXISTS (SELECT 1 FROM companies)") != "0";
    } catch (const BackupError &) {
        return true;
    }
}

// Whether the two names lead to one file (the second may not exist yet).
bool sameFile(const fs::path &one, const fs::path &other)
{
    const auto resolved = [](const fs::path &path) {
        std::error_code error;
        auto canonical = fs::weakly_canonical(path, error);
        return error ? fs::absolute(path).lexically_normal() : canonical;
    };
    return resolved(one) == resolved(other);
}

fs::path withSuffix(const fs::path &file, const char *suffix)
{
    return fs::path(file.string() + suffix);
}

void linkOrFail(const fs::path &from, const fs::path &to)
{
    std::error_code error;
    fs::create_hard_link(from, to, error);
    if (error)
        throw BackupError("impossible de garder " + from.string() + " sous " + to.string() + " : "
                          + error.message());
}

// Keeps the store under a dated name beside it, then takes its log away from its name, so
// that the new store does not find the old one's log. The log's writes are first moved into
// the file when it can be opened, so that the file kept is whole by itself; the log is kept
// with it otherwise.
fs::path setAside(const fs::path &store)
{
    try {
        SqliteFile current(store, SQLITE_OPEN_READWRITE, store.string());
        current.execute("PRAGMA wal_checkpoint(TRUNCATE)");
    } catch (const BackupError &) {}
    const auto kept = store.parent_path()
        / (store.stem().string() + "-remplacee-" + compactUtc(nowSeconds())
           + store.extension().string());
    linkOrFail(store, kept);
    const auto log = withSuffix(store, "-wal");
    std::error_code error;
    if (fs::exists(log) && fs::file_size(log, error) > 0)
        linkOrFail(log, withSuffix(kept, "-wal"));
    for (const auto &sideFile : {log, withSuffix(store, "-shm")}) {
        fs::remove(sideFile, error);
        if (error)
            throw BackupError("impossible d'enlever " + sideFile.string() + " : "
                              + error.message());
    }
    return kept;
}

} // namespace

void backUpStore(const fs::path &store, const fs::path &target,
                 const std::function<bool()> &stopRequested)
{
    if (!fs::is_regular_file(store))
        throw BackupError("aucune base à sauvegarder : " + store.string() + " n'existe pas");
    if (fs::is_directory(target))
        throw BackupError(target.string()
                          + " est un dossier : donnez le nom du fichier de la "
                            "sauvegarde");
    if (sameFile(target, store))
        throw BackupError("la sauvegarde ne peut pas prendre la place de la base elle-même");
    const StoreLock lock(store, StoreLock::Mode::shared);
    PartialFile copy(target);
    {
        SqliteFile source(store, SQLITE_OPEN_READWRITE, store.string());
        // One read snapshot for the whole copy: writers go on, and the copy never starts over.
        source.execute("BEGIN; SELECT count(*) FROM sqlite_schema");
        SqliteFile destination(copy.path(), SQLITE_OPEN_READWRITE, target.string());
        // Synced once whole, before it takes its name.
        destination.execute("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
        sqlite3_backup *backup =
            sqlite3_backup_init(destination.handle(), "main", source.handle(), "main");
        if (!backup)
            throw BackupError("impossible de copier la base : "
                              + std::string(sqlite3_errmsg(destination.handle())));
        int rc;
        do {
            rc = sqlite3_backup_step(backup, pagesPerStep);
            if (stopRequested && stopRequested()) {
                sqlite3_backup_finish(backup);
                throw BackupError("sauvegarde interrompue par l'arrêt du serveur");
            }
            if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
        const int finished = sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE || finished != SQLITE_OK)
            throw BackupError("copie de la base interrompue : "
                              + std::string(sqlite3_errmsg(destination.handle())));
        source.execute("COMMIT");
    }
    checkCopy(copy.path(), target.string());
    copy.place();
}

RestoredStore restoreStore(const fs::path &backup, const fs::path &store, bool replaceData)
{
    if (!fs::is_regular_file(backup))
        throw BackupError("sauvegarde introuvable : " + backup.string());
    if (sameFile(backup, store))
        throw BackupError(backup.string() + " est la base elle-même, pas une sauvegarde");
    const StoreLock lock(store, StoreLock::Mode::exclusive);
    if (!replaceData && holdsData(store))
        throw BackupError(store.parent_path().string()
                          + " contient déjà des données : --force les remplace (la base actuelle "
                            "est alors gardée à côté, sous un nom daté)");
    RestoredStore restored;
    try {
        PartialFile copy(store);
        fs::copy_file(backup, copy.path(), fs::copy_options::overwrite_existing);
        fs::permissions(copy.path(), fs::perms::owner_read | fs::perms::owner_write);
        checkCopy(copy.path(), backup.string());
        if (fs::exists(store))
            restored.replacedKeptAs = setAside(store);
        copy.place();
    } catch (const fs::filesystem_error &error) {
        throw BackupError("impossible de copier " + backup.string() + " dans "
                          + store.parent_path().string() + " : " + error.code().message());
    }
    return restored;
}
