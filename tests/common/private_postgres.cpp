/*
 * Builds a throwaway PostgreSQL cluster by running initdb and pg_ctl as child processes, and makes
 * and drops databases in it through libpq. The cluster's folder is the handle that ties the
 * functions together: data, server log and socket lie in it, and postgresUrl turns it into an
 * address. The constructor's steps depend on their order: the folder changes owner before initdb
 * fills it, and the settings are in place before the server starts.
 */
#include "private_postgres.h"

#include <libpq-fe.h>

#include <atomic>
#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *binaries = "/usr/lib/postgresql/15/bin/";
constexpr const char *account = "postgres";

// Runs a PostgreSQL program as the cluster's account; throws when it fails.
void runAsOwner(const std::vector<std::string> &arguments)
{
    std::vector<std::string> command;
    // Root goes through runuser: {"pg_ctl", "stop"} becomes /usr/sbin/runuser -u postgres --
    // /usr/lib/postgresql/15/bin/pg_ctl stop. Other users run the program directly.
    if (::geteuid() == 0)
        command = {"/usr/sbin/runuser", "-u", account, "--"};
    command.push_back(binaries + arguments.front());
    command.insert(command.end(), arguments.begin() + 1, arguments.end());
    // These pointers lead into the strings of command, which must not change from here until
    // execv.
    std::vector<char *> argv;
    for (auto &word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // PostgreSQL's programs talk on standard output; the tests' output stays readable.
        ::freopen("/dev/null", "w", stdout);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A failed exec ends the child with 127, so a missing program is reported here just like one
    // that fails or dies by a signal.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("PostgreSQL: " + arguments.front() + " failed");
}

void handToOwner(const std::filesystem::path &folder)
{
    if (::geteuid() != 0)
        return;
    const passwd *owner = ::getpwnam(account);
    if (!owner)
        throw std::runtime_error("PostgreSQL: no account \"postgres\" (apt install postgresql)");
    if (::chown(folder.c_str(), owner->pw_uid, owner->pw_gid) != 0)
        throw std::runtime_error("PostgreSQL: cannot give " + folder.string() + " to postgres");
}

std::filesystem::path temporaryFolder()
{
    // Under /tmp, which every account may cross, whatever TMPDIR says.
    std::string pattern = "/tmp/fiscadesk-postgres-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp");
    return pattern;
}

// Runs one statement on the cluster's "postgres" database.
void administer(const std::filesystem::path &socketFolder, const std::string &sql)
{
    PGconn *connection = PQconnectdb(postgresUrl(socketFolder, "postgres").c_str());
    if (PQstatus(connection) != CONNECTION_OK) {
        // Copied before PQfinish, which frees the text that PQerrorMessage points to.
        const std::string message = PQerrorMessage(connection);
        PQfinish(connection);
        throw std::runtime_error("PostgreSQL: " + message);
    }
    PGresult *result = PQexec(connection, sql.c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    const std::string message = PQresultErrorMessage(result);
    PQclear(result);
    PQfinish(connection);
    if (!ok)
        throw std::runtime_error("PostgreSQL: " + sql + ": " + message);
}

} // namespace

PrivatePostgres::PrivatePostgres(std::filesystem::path folder, Durability durability)
    : m_folder(std::move(folder))
{
    std::filesystem::create_directories(m_folder);
    // Trust authentication asks for no password, so the folder's mode (0700) is what keeps other
    // accounts from the socket.
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all);
    handToOwner(m_folder);
    const auto data = (m_folder / "data").string();
    runAsOwner({"initdb", "--pgdata", data, "--username", account, "--auth", "trust", "--encoding",
                "UTF8", "--locale", "C", "--no-sync"});
    std::string settings = "listen_addresses = ''\nunix_socket_directories = '" + m_folder.string()
        + "'\nmax_connections = 200\n";
    if (durability == Durability::fast)
        settings += "fsync = off\nfull_page_writes = off\n";
    const auto configuration = m_folder / "data" / "postgresql.conf";
    // Written by the owner's shell would need quoting; appended as root, then given back.
    {
        // initdb must have written this file already. Appending keeps its owner, and a later
        // setting in it wins over an earlier one.
        FILE *file = std::fopen(configuration.c_str(), "a");
        if (!file)
            throw std::runtime_error("PostgreSQL: cannot write " + configuration.string());
        std::fputs(settings.c_str(), file);
        std::fclose(file);
    }
    start();
}

PrivatePostgres::PrivatePostgres(Durability durability)
    : PrivatePostgres(temporaryFolder(), durability)
{}

PrivatePostgres::~PrivatePostgres()
{
    if (!m_kept)
        removeCluster(m_folder);
}

void removeCluster(const std::filesystem::path &folder)
{
    // postmaster.pid is there while the server runs. An immediate stop skips the closing
    // checkpoint, which costs nothing as the data goes next; a failed stop does not prevent the
    // removal.
    if (std::filesystem::exists(folder / "data" / "postmaster.pid")) {
        try {
            runAsOwner({"pg_ctl", "--pgdata", (folder / "data").string(), "--mode", "immediate",
                        "--wait", "stop"});
        } catch (...) {}
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void PrivatePostgres::start()
{
    // With --wait, pg_ctl returns once the server is ready, so a caller can connect straight
    // after.
    runAsOwner({"pg_ctl", "--pgdata", (m_folder / "data").string(), "--log",
                (m_folder / "server.log").string(), "--wait", "start"});
}

void PrivatePostgres::stop()
{
    // Fast: the sessions are cut, as a crash or a restart of the database would cut them.
    runAsOwner(
        {"pg_ctl", "--pgdata", (m_folder / "data").string(), "--mode", "fast", "--wait", "stop"});
}

std::string postgresUrl(const std::filesystem::path &socketFolder, const std::string &database)
{
    // libpq takes a host that starts with a slash as a socket folder, not as a machine's name.
    return "postgresql:///" + database + "?host=" + socketFolder.string() + "&user=" + account;
}

std::string createPostgresDatabase(const std::filesystem::path &socketFolder)
{
    static std::atomic<int> made{0};
    // The process id keeps apart test programs that share the cluster, the atomic counter the
    // calls within one: the second call in process 42 makes fiscadesk_42_2.
    const auto name = "fiscadesk_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
    administer(socketFolder, "CREATE DATABASE " + name);
    return postgresUrl(socketFolder, name);
}

void dropPostgresDatabase(const std::filesystem::path &socketFolder, const std::string &url)
{
    const auto name = url.substr(std::string("postgresql:///").size(),
                                 url.find('?') - std::string("postgresql:///").size());
    administer(socketFolder, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
}

std::filesystem::path testPostgresFolder()
{
    const char *folder = std::getenv("FISCADESK_TEST_POSTGRES");
    return folder && *folder ? std::filesystem::path(folder) : std::filesystem::path();
}
