#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The launcher of fiscadesk-server for every test program that needs the real server: the
// server's own tests and benchmarks, and the client's end-to-end tests. Plain POSIX, so that a
// Qt program and a program without Qt use it alike.

struct CommandResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the server binary with `arguments`, feeding `input` on standard input, and waits.
CommandResult runServerCommand(const std::vector<std::string> &arguments,
                               const std::string &input = {});

// A PostgreSQL database that a data folder uses as it is, and leaves in place at the end.
struct ExistingDatabase
{
    std::string url;
};

// A fresh data folder, removed at the end of the test. When the tests run against PostgreSQL
// (FISCADESK_TEST_POSTGRES names the folder of the tests' cluster), it comes with a fresh
// database, dropped at the end, and a key file for --secrets-key.
class DataFolder
{
public:
    DataFolder();
    // A fresh data folder with a fresh database in the PostgreSQL cluster whose socket is in
    // `cluster`.
    explicit DataFolder(const std::filesystem::path &cluster);
    explicit DataFolder(ExistingDatabase database);
    ~DataFolder();
    DataFolder(const DataFolder &) = delete;
    DataFolder &operator=(const DataFolder &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    std::filesystem::path database() const { return m_path / "fiscadesk.sqlite3"; }
    // The PostgreSQL database, when the tests run against PostgreSQL.
    const std::optional<std::string> &databaseUrl() const { return m_databaseUrl; }
    // What tells a server command where the data is: --data, and with PostgreSQL --database
    // and --secrets-key.
    std::vector<std::string> storeArguments() const;
    // The arguments of a server command on this store: `subcommand` (none: serving), the
    // store's arguments, then `arguments`.
    std::vector<std::string> command(const std::string &subcommand,
                                     const std::vector<std::string> &arguments = {}) const;

    // Admin subcommands against this folder; each throws when the command fails.
    void addCompany(const std::string &name, const std::string &ifu,
                    const std::string &environment = "test");
    void addUser(const std::string &email, const std::string &fullName,
                 const std::string &companyIfu, const std::string &password);

private:
    std::filesystem::path m_path;
    std::filesystem::path m_cluster;
    std::optional<std::string> m_databaseUrl;
};

// One running fiscadesk-server on a free loopback port, with a cheap password hashing cost,
// serving the data folder given. Started by the constructor, which throws with the server's
// standard error when it does not start; killed by the destructor.
class ServerLauncher
{
public:
    // `command` is a subcommand to serve instead of the invoicing API ("authority-sim").
    ServerLauncher(const DataFolder &data, std::vector<std::string> extraArguments = {},
                   const std::string &command = {});
    ~ServerLauncher();
    ServerLauncher(const ServerLauncher &) = delete;
    ServerLauncher &operator=(const ServerLauncher &) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:PORT" ("https://" with TLS), as the Listening line gives it.
    std::string baseUrl() const;
    // Lines printed on standard output before "Listening on ...".
    const std::vector<std::string> &banner() const { return m_banner; }
    const std::string &listeningLine() const { return m_listening; }
    // What the server wrote on standard error so far.
    std::string log() const;

    pid_t pid() const { return m_pid; }

    // SIGTERM and wait.
    void stop();
    // SIGTERM and wait at most `bound`; when the server has not stopped by then, SIGKILL and
    // false.
    bool stopWithin(std::chrono::milliseconds bound);
    // SIGKILL and wait: the crash of the process.
    void kill();

private:
    void start(const std::vector<std::string> &arguments);

    std::filesystem::path m_logFile;
    pid_t m_pid = -1;
    int m_port = 0;
    std::vector<std::string> m_banner;
    std::string m_listening;
};
