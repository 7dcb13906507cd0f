#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DataFolder;
class ServerProcess;

// The company and the user that the server benchmarks log in as.
inline constexpr const char *benchIfu = "3201234567890";
inline constexpr const char *benchEmail = "bench@fiscadesk.example";
inline constexpr const char *benchPassword = "bench-password";

// Adds them to the data folder.
void addBenchAccount(DataFolder &data);

// Where a server benchmark runs, from its command line: `--database URL`, an empty PostgreSQL
// database that the benchmark fills (absent: SQLite in a data folder of its own), and
// `--processes N`, that many servers on that database (1 unless said).
struct BenchStore
{
    std::optional<std::string> databaseUrl;
    int processes = 1;

    // Reads the command line; prints the usage and exits with 2 on anything else.
    static BenchStore fromCommandLine(int argc, char **argv);
    // "SQLite", "PostgreSQL, 1 process", "PostgreSQL, 2 processes": for the figures' names.
    std::string label() const;
    // The data folder of the benchmark, on that store.
    std::unique_ptr<DataFolder> dataFolder() const;
};

// The servers of a benchmark: `processes` of them on one data folder, each with `arguments`.
class BenchServers
{
public:
    BenchServers(const DataFolder &data, int processes,
                 const std::vector<std::string> &arguments = {});
    ~BenchServers();
    BenchServers(const BenchServers &) = delete;
    BenchServers &operator=(const BenchServers &) = delete;

    const ServerProcess &first() const { return *m_servers.front(); }
    std::vector<int> ports() const;

private:
    std::vector<std::unique_ptr<ServerProcess>> m_servers;
};

struct LoadFigures
{
    long requests = 0;
    long failures = 0;
    double seconds = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    double maxMs = 0;
};

// Runs `request` from `connections` threads, each with its own keep-alive client on
// 127.0.0.1:port (on each of `ports` in turn, connection after connection), for `perConnection`
// requests after `warmUp` unmeasured ones (fewer when `until`, given, says to stop first).
// `request` gets the client and a running number and says whether the answer was the expected one.
LoadFigures runLoad(const std::vector<int> &ports, int connections, int warmUp, int perConnection,
                    const std::function<bool(httplib::Client &, long)> &request,
                    const std::function<bool()> &until = {});
LoadFigures runLoad(int port, int connections, int warmUp, int perConnection,
                    const std::function<bool(httplib::Client &, long)> &request,
                    const std::function<bool()> &until = {});

// The figures of latencies measured one by one (in ms), over `seconds`.
LoadFigures loadFigures(std::vector<double> latencies, long failures, double seconds);

void printFigures(const std::string &name, const LoadFigures &figures);

// A line of /proc/PID/status in MiB ("VmRSS", "VmHWM").
double statusMebibytes(int pid, const std::string &field);
