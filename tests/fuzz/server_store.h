#pragma once

#include "store/accounts.h"
#include "store/sqlite_database.h"

#include <cstdlib>
#include <filesystem>
#include <string>

// A database of the server's schema in a fresh temporary folder, holding one company, for the
// targets that check that what is accepted can be stored and read back. Each check runs in a
// transaction that is never committed, so the database stays as it started.
class FuzzStore
{
public:
    static constexpr const char *companyIfu = "3201234567890";

    static FuzzStore &instance()
    {
        static FuzzStore store;
        return store;
    }

    Connection &connection() { return **m_connection; }
    std::int64_t companyId() const { return m_companyId; }

    ~FuzzStore()
    {
        m_connection.reset();
        std::filesystem::remove_all(m_folder);
    }

private:
    FuzzStore()
        : m_folder(temporaryFolder()), m_database(m_folder / "fiscadesk.sqlite3", SyncMode::normal),
          m_connection(std::make_unique<Database::Lease>(m_database.connection()))
    {
        Transaction transaction(**m_connection);
        m_companyId =
            AccountRepository(**m_connection).addCompany("Entreprise Fuzz", companyIfu, "test");
        transaction.commit();
    }

    static std::filesystem::path temporaryFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fiscadesk-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }

    std::filesystem::path m_folder;
    SqliteDatabase m_database;
    std::unique_ptr<Database::Lease> m_connection;
    std::int64_t m_companyId = 0;
};
