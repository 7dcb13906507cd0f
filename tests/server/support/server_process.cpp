#include "support/server_process.h"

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

constexpr auto startBound = std::chrono::seconds(30);

std::vector<char *> argv(const std::vector<std::string> &arguments)
{
    std::vector<char *> result;
    result.push_back(const_cast<char *>(FISCADESK_SERVER_BINARY));
    for (const auto &argument : arguments)
        result.push_back(const_cast<char *>(argument.c_str()));
    result.push_back(nullptr);
    return result;
}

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
    int in[2], out[2], err[2];
    if (::pipe(in) || ::pipe(out) || ::pipe(err))
        throw std::runtime_error("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            ::close(fd);
        auto args = argv(arguments);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (!input.empty())
        (void)!::write(in[1], input.data(), input.size());
    ::close(in[1]);
    CommandResult result;
    // Small outputs: reading one pipe after the other cannot fill the other's buffer.
    result.out = readAll(out[0]);
    result.err = readAll(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

DataFolder::DataFolder()
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fiscadesk-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp");
    m_path = pattern;
}

DataFolder::~DataFolder()
{
    // Set FISCADESK_KEEP_TEST_DATA to look at a failed test's database and log afterwards.
    if (std::getenv("FISCADESK_KEEP_TEST_DATA"))
        return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void DataFolder::addCompany(const std::string &name, const std::string &ifu,
                            const std::string &environment)
{
    const auto result = runServerCommand({"add-company", "--data", m_path.string(), "--name", name,
                                          "--ifu", ifu, "--environment", environment});
    if (result.exitCode != 0)
        throw std::runtime_error("add-company failed: " + result.err);
}

void DataFolder::addUser(const std::string &email, const std::string &fullName,
                         const std::string &companyIfu, const std::string &password)
{
    const auto result =
        runServerCommand({"add-user", "--data", m_path.string(), "--email", email, "--full-name",
                          fullName, "--company", companyIfu, "--insecure-fast-hashing-for-tests"},
                         password + "\n");
    if (result.exitCode != 0)
        throw std::runtime_error("add-user failed: " + result.err);
}

ServerProcess::ServerProcess(const DataFolder &data, std::vector<std::string> extraArguments,
                             const std::string &command)
{
    m_logFile = data.path()
        / ("server-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()) + ".log");
    // No --host: the default address is part of what the tests check.
    std::vector<std::string> arguments = {"--port", "0", "--data", data.path().string(),
                                          "--insecure-fast-hashing-for-tests"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    if (!command.empty())
        arguments.insert(arguments.begin(), command);
    start(arguments);
}

void ServerProcess::start(const std::vector<std::string> &arguments)
{
    int out[2];
    if (::pipe(out))
        throw std::runtime_error("pipe");
    const int logFd = ::open(m_logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(logFd, 2);
        ::close(out[0]);
        ::close(out[1]);
        ::close(logFd);
        auto args = argv(arguments);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(logFd);

    const auto deadline = std::chrono::steady_clock::now() + startBound;
    std::string pending;
    while (m_listening.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[1024];
        const auto n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const auto line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind("Listening on http://", 0) == 0) {
                m_listening = line;
                m_port = std::stoi(line.substr(line.rfind(':') + 1));
                break;
            }
            m_banner.push_back(line);
        }
    }
    ::close(out[0]);
    if (m_listening.empty()) {
        kill();
        throw std::runtime_error("fiscadesk-server did not start: " + log());
    }
}

ServerProcess::~ServerProcess()
{
    if (m_pid > 0)
        kill();
}

std::string ServerProcess::log() const
{
    std::ifstream file(m_logFile);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void ServerProcess::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

void ServerProcess::kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

httplib::Client ServerProcess::client() const
{
    httplib::Client client("127.0.0.1", m_port);
    client.set_connection_timeout(5);
    client.set_read_timeout(30);
    client.set_tcp_nodelay(true);
    return client;
}

Json body(const httplib::Result &result)
{
    if (!result)
        return nullptr;
    auto parsed = Json::parse(result->body, nullptr, false);
    return parsed.is_discarded() ? Json(nullptr) : parsed;
}

std::string login(httplib::Client &client, const std::string &email, const std::string &password)
{
    const auto result = client.Post(
        "/api/v1/login", Json{{"email", email}, {"password", password}}.dump(), "application/json");
    if (!result || result->status != 200)
        throw std::runtime_error("login refused for " + email);
    return body(result)["token"].get<std::string>();
}

httplib::Headers bearer(const std::string &token) { return {{"Authorization", "Bearer " + token}}; }

TwoCompanies::TwoCompanies(DataFolder &data)
{
    data.addCompany("Société A", ifuA);
    data.addCompany("Société B", ifuB);
    data.addUser(emailA, "Alice Adjovi", ifuA, password);
    data.addUser(emailB, "Bruno Bio", ifuB, password);
}
