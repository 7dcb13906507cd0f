#pragma once

#include "core/json.h"

#include <httplib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct CommandResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the server binary with `arguments`, feeding `input` on standard input, and waits.
CommandResult runServerCommand(const std::vector<std::string> &arguments,
                               const std::string &input = {});

// A fresh data folder, removed at the end of the test.
class DataFolder
{
public:
    DataFolder();
    ~DataFolder();
    DataFolder(const DataFolder &) = delete;
    DataFolder &operator=(const DataFolder &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    std::filesystem::path database() const { return m_path / "fiscadesk.sqlite3"; }

    // Admin subcommands against this folder; each throws when the command fails.
    void addCompany(const std::string &name, const std::string &ifu,
                    const std::string &environment = "test");
    void addUser(const std::string &email, const std::string &fullName,
                 const std::string &companyIfu, const std::string &password);

private:
    std::filesystem::path m_path;
};

// One running fiscadesk-server on a free loopback port.
class ServerProcess
{
public:
    // `command` is a subcommand to serve instead of the invoicing API ("authority-sim").
    ServerProcess(const DataFolder &data, std::vector<std::string> extraArguments = {},
                  const std::string &command = {});
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    int port() const { return m_port; }
    // Lines printed on standard output before "Listening on ...".
    const std::vector<std::string> &banner() const { return m_banner; }
    const std::string &listeningLine() const { return m_listening; }
    std::string log() const;

    // SIGTERM and wait.
    void stop();
    // SIGKILL and wait: the crash of the process.
    void kill();

    httplib::Client client() const;

private:
    void start(const std::vector<std::string> &arguments);

    std::filesystem::path m_logFile;
    pid_t m_pid = -1;
    int m_port = 0;
    std::vector<std::string> m_banner;
    std::string m_listening;
};

// The JSON body of an answer (null when it is not JSON).
Json body(const httplib::Result &result);

// Logs in and gives the bearer token; throws on refusal.
std::string login(httplib::Client &client, const std::string &email, const std::string &password);

httplib::Headers bearer(const std::string &token);

// The standard set-up of most tests: two companies with one user each.
struct TwoCompanies
{
    static constexpr const char *ifuA = "1000000000001";
    static constexpr const char *ifuB = "2000000000002";
    static constexpr const char *emailA = "alice@a.example";
    static constexpr const char *emailB = "bruno@b.example";
    static constexpr const char *password = "correct horse battery";

    explicit TwoCompanies(DataFolder &data);
};
