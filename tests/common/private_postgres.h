#pragma once

#include <filesystem>
#include <string>

// A PostgreSQL cluster of the tests' and benchmarks' own, never the machine's: made by initdb
// in a folder of its own, reached only through a Unix socket in that folder (no TCP port),
// with trust authentication for its one role, "postgres". PostgreSQL refuses to run as root:
// run by root, the cluster belongs to the unprivileged "postgres" account (Debian's postgresql
// package makes it) and its programs run through runuser.
class PrivatePostgres
{
public:
    // Durable: fsync on, as a real database would be (benchmarks). Otherwise the cluster skips
    // syncs to the disk, which only a crash of the machine would show (tests).
    enum class Durability { durable, fast };

    // Makes and starts a cluster in `folder` (made here, and removed by the destructor).
    PrivatePostgres(std::filesystem::path folder, Durability durability);
    // A new cluster in a temporary folder.
    explicit PrivatePostgres(Durability durability = Durability::fast);
    // Stops the cluster and removes its folder.
    ~PrivatePostgres();
    PrivatePostgres(const PrivatePostgres &) = delete;
    PrivatePostgres &operator=(const PrivatePostgres &) = delete;

    // Stops the server (the cluster stays), and starts it again: a database restart.
    void stop();
    void start();
    // Leaves the cluster running and its folder in place when this goes: another program
    // stops it (removeCluster).
    void keep() { m_kept = true; }

    const std::filesystem::path &folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    bool m_kept = false;
};

// Stops the cluster in `folder`, if it runs, and removes the folder.
void removeCluster(const std::filesystem::path &folder);

// The address of a database of the cluster whose socket is in `socketFolder`.
std::string postgresUrl(const std::filesystem::path &socketFolder, const std::string &database);

// Makes a new empty database in the cluster whose socket is in `socketFolder`; gives its
// address.
std::string createPostgresDatabase(const std::filesystem::path &socketFolder);

// Drops a database made by createPostgresDatabase, closing its connections.
void dropPostgresDatabase(const std::filesystem::path &socketFolder, const std::string &url);

// The folder of the tests' shared cluster (FISCADESK_TEST_POSTGRES), when the tests run against
// PostgreSQL; empty otherwise.
std::filesystem::path testPostgresFolder();
