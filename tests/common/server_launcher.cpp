/*
 * Runs the server binary as a child process in two ways: to its end, with its output captured, or
 * as a live server whose standard output is read until it announces its address. DataFolder owns
 * the files and, where there is one, the test's database, and builds the arguments that both ways
 * pass on. It must outlive a ServerLauncher that uses it, since the server works in that folder
 * and its log is written there. In ServerLauncher, m_pid is above zero exactly while there is a
 * child still to be waited for.
 */
#include "server_launcher.h"

#include "private_postgres.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Bounds the whole wait for the listening line, not each read.
constexpr auto startBound = std::chrono::seconds(30);
// Must match what the server prints: start() recognises the line by it and baseUrl() cuts it off.
constexpr const char *listeningPrefix = "Listening on ";

// The argument vector of the server binary. Made before fork(): the child only calls what is
// safe between fork() and exec().
class ArgumentVector
{
public:
    // The texts are copied first, and the pointers then lead into those copies, so the caller's
    // strings may go. The first entry is the program itself, as execv expects.
    explicit ArgumentVector(const std::vector<std::string> &arguments) : m_texts(arguments)
    {
        m_pointers.push_back(const_cast<char *>(FISCADESK_SERVER_BINARY));
        for (auto &text : m_texts)
            m_pointers.push_back(text.data());
        m_pointers.push_back(nullptr);
    }
    // A copy's pointers would still lead into the strings of the object it was copied from.
    ArgumentVector(const ArgumentVector &) = delete;
    ArgumentVector &operator=(const ArgumentVector &) = delete;

    char *const *data() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_texts;
    std::vector<char *> m_pointers;
};

// Reads until the end of the stream or an error. The end comes only when every write end is
// closed, so the caller must close its own first.
std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace

CommandResult runServerCommand(const std::vector<std::string> &arguments, const std::string &input)
{
    const ArgumentVector args(arguments);
    int in[2], out[2], err[2];
    // The child's dup2 copies on 0, 1 and 2 lose the close-on-exec flag, and the pipe's own
    // descriptors vanish at exec. Otherwise the child would hold a write end of its own standard
    // input and never see it end.
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execv(FISCADESK_SERVER_BINARY, args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // Written before any output is read, which suits short inputs such as a password line. Closing
    // the pipe afterwards tells the command that its input is over.
    if (!input.empty())
        (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    CommandResult result;
    // Small outputs: reading one pipe after the other cannot fill the other's buffer.
    result.out = readAll(out[0]);
    result.err = readAll(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    // Waited for only after both outputs are read: a child blocked on a full pipe would never
    // exit.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // -1 stands for a death by signal; 127 also comes from an exec that failed.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// An empty folder from testPostgresFolder() means that no PostgreSQL database is made.
DataFolder::DataFolder() : DataFolder(testPostgresFolder()) {}

namespace {

std::filesystem::path temporaryDataFolder()
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fiscadesk-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp");
    return pattern;
}

} // namespace

DataFolder::DataFolder(const std::filesystem::path &cluster)
    : m_path(temporaryDataFolder()), m_cluster(cluster)
{
    if (!m_cluster.empty())
        m_databaseUrl = createPostgresDatabase(m_cluster);
}

// m_cluster stays empty, which is how the destructor knows to leave this database in place.
DataFolder::DataFolder(ExistingDatabase database)
    : m_path(temporaryDataFolder()), m_databaseUrl(std::move(database.url))
{}

DataFolder::~DataFolder()
{
    // Set FISCADESK_KEEP_TEST_DATA to look at a failed test's database and log afterwards.
    if (std::getenv("FISCADESK_KEEP_TEST_DATA"))
        return;
    if (m_databaseUrl && !m_cluster.empty()) {
        // A destructor must not throw, and the folder has to go even when the drop fails.
        try {
            dropPostgresDatabase(m_cluster, *m_databaseUrl);
        } catch (...) {}
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::string> DataFolder::storeArguments() const
{
    std::vector<std::string> arguments = {"--data", m_path.string()};
    if (m_databaseUrl)
        arguments.insert(arguments.end(),
                         {"--database", *m_databaseUrl, "--secrets-key",
                          (m_path / "shared-secrets.key").string()});
    return arguments;
}

std::vector<std::string> DataFolder::command(const std::string &subcommand,
                                             const std::vector<std::string> &arguments) const
{
    std::vector<std::string> full;
    // An empty string would reach the server as a real argument, so it is left out.
    if (!subcommand.empty())
        full.push_back(subcommand);
    const auto store = storeArguments();
    full.insert(full.end(), store.begin(), store.end());
    full.insert(full.end(), arguments.begin(), arguments.end());
    return full;
}

void DataFolder::addCompany(const std::string &name, const std::string &ifu,
                            const std::string &environment)
{
    const auto result = runServerCommand(
        command("add-company", {"--name", name, "--ifu", ifu, "--environment", environment}));
    if (result.exitCode != 0)
        throw std::runtime_error("add-company failed: " + result.err);
}

void DataFolder::addUser(const std::string &email, const std::string &fullName,
                         const std::string &companyIfu, const std::string &password)
{
    // The password travels as one line on standard input, not among the arguments.
    const auto result =
        runServerCommand(command("add-user",
                                 {"--email", email, "--full-name", fullName, "--company",
                                  companyIfu, "--insecure-fast-hashing-for-tests"}),
                         password + "\n");
    if (result.exitCode != 0)
        throw std::runtime_error("add-user failed: " + result.err);
}

ServerLauncher::ServerLauncher(const DataFolder &data, std::vector<std::string> extraArguments,
                               const std::string &command)
{
    // Process id and random number keep apart the logs of several launchers on one folder.
    m_logFile = data.path()
        / ("server-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()) + ".log");
    // No --host: the default address is part of what the tests check.
    auto arguments = data.command(command, {"--port", "0", "--insecure-fast-hashing-for-tests"});
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    start(arguments);
}

void ServerLauncher::start(const std::vector<std::string> &arguments)
{
    const ArgumentVector args(arguments);
    int out[2];
    if (::pipe2(out, O_CLOEXEC))
        throw std::runtime_error("pipe");
    const int logFd = ::open(m_logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(logFd, 2);
        ::execv(FISCADESK_SERVER_BINARY, args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(logFd);

    const auto deadline = std::chrono::steady_clock::now() + startBound;
    std::string pending;
    while (m_listening.empty()) {
        // Computed anew on each turn: after 10 of the 30 seconds, poll waits at most 20,000 ms. A
        // negative timeout would make poll wait forever, hence the check before it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[1024];
        const auto n = ::read(out[0], buffer, sizeof buffer);
        // The parent has closed its write end, so a server that exits early ends the stream and
        // the wait stops here, not at the deadline.
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(n));
        // One read may bring several lines or part of one. From "a\nLis", "a" goes to the banner
        // and "Lis" waits in pending for the rest.
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const auto line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind(std::string(listeningPrefix) + "http://", 0) == 0
                || line.rfind(std::string(listeningPrefix) + "https://", 0) == 0) {
                m_listening = line;
                m_port = std::stoi(line.substr(line.rfind(':') + 1));
                break;
            }
            m_banner.push_back(line);
        }
    }
    ::close(out[0]);
    // The destructor does not run when the constructor throws, so the child is ended here. It is
    // also dead before its log is read for the message.
    if (m_listening.empty()) {
        kill();
        throw std::runtime_error("fiscadesk-server did not start: " + log());
    }
}

ServerLauncher::~ServerLauncher()
{
    if (m_pid > 0)
        kill();
}

std::string ServerLauncher::baseUrl() const
{
    return m_listening.substr(std::string(listeningPrefix).size());
}

std::string ServerLauncher::log() const
{
    std::ifstream file(m_logFile);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void ServerLauncher::stop()
{
    // A second call does nothing, and a process id that the system may have reused gets no signal.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

bool ServerLauncher::stopWithin(std::chrono::milliseconds bound)
{
    if (m_pid <= 0)
        return true;
    ::kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Looks about every 10 ms whether the child has exited; WNOHANG gives 0 while it still runs. A
    // bound of zero skips the loop and goes straight to SIGKILL.
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return true;
        }
        ::usleep(10'000);
    }
    kill();
    return false;
}

void ServerLauncher::kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}
