/*
 * Drives HTTP load at one or more servers and turns the timings into percentiles, and sets up what
 * the benchmarks need around that: the account, the store chosen on the command line and the
 * server processes on it. A load has three steps: the connections warm up and wait, a common start
 * releases them, and each times its own requests before merging them into one shared list. That
 * list is sorted once to give the figures.
 */
#include "server_load.h"

#include "server_launcher.h"
#include "support/server_process.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

LoadFigures runLoad(int port, int connections, int warmUp, int perConnection,
                    const std::function<bool(httplib::Client &, long)> &request,
                    const std::function<bool()> &until)
{
    // The braces make a list holding this one port; parentheses would make a vector of `port`
    // zeros.
    return runLoad(std::vector<int>{port}, connections, warmUp, perConnection, request, until);
}

LoadFigures runLoad(const std::vector<int> &ports, int connections, int warmUp, int perConnection,
                    const std::function<bool(httplib::Client &, long)> &request,
                    const std::function<bool()> &until)
{
    std::vector<double> latencies;
    std::mutex mutex;
    std::atomic<long> failures{0};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    std::chrono::steady_clock::time_point start;
    for (int c = 0; c < connections; ++c) {
        threads.emplace_back([&, c] {
            // With 8 connections on 3 ports, the ports get 3, 3 and 2 of them. An empty list would
            // divide by zero.
            httplib::Client client("127.0.0.1", ports[static_cast<std::size_t>(c) % ports.size()]);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_read_timeout(30);
            // Each connection has its own range of numbers: the third starts at 2 000 000, or at 2
            // 000 050 once 50 warm-up requests are done. Ranges stay apart while both phases
            // together make at most a million requests.
            long n = static_cast<long>(c) * 1'000'000;
            for (int i = 0; i < warmUp; ++i)
                request(client, n++);
            ++ready;
            // Waiting here keeps one connection's warm-up out of another's measured requests.
            while (!go)
                std::this_thread::yield();
            std::vector<double> mine;
            mine.reserve(static_cast<std::size_t>(perConnection));
            // An empty `until` must be tested before the call, which would throw.
            for (int i = 0; i < perConnection && !(until && until()); ++i) {
                const auto before = std::chrono::steady_clock::now();
                const bool ok = request(client, n++);
                const auto after = std::chrono::steady_clock::now();
                if (!ok)
                    ++failures;
                // The time of a failed request is kept too, so it counts in the percentiles and in
                // the number of requests.
                mine.push_back(std::chrono::duration<double, std::milli>(after - before).count());
            }
            // Taken once per thread, after its loop, so that its own timings contain no wait for
            // the lock.
            std::lock_guard lock(mutex);
            latencies.insert(latencies.end(), mine.begin(), mine.end());
        });
    }
    while (ready < connections)
        std::this_thread::yield();
    start = std::chrono::steady_clock::now();
    go = true;
    for (auto &thread : threads)
        thread.join();
    const auto elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return loadFigures(std::move(latencies), failures, elapsed);
}

LoadFigures loadFigures(std::vector<double> latencies, long failures, double seconds)
{
    // back() and the index below need at least one sample.
    if (latencies.empty())
        return {0, failures, seconds, 0, 0, 0};
    std::sort(latencies.begin(), latencies.end());
    // The index is q times the count, rounded down: of 5 samples, p50 takes index 2, the middle
    // one, and p99 index 4, the largest. The cap matters for a q of 1.
    const auto at = [&](double q) {
        return latencies[std::min(
            latencies.size() - 1,
            static_cast<std::size_t>(q * static_cast<double>(latencies.size())))];
    };
    return {static_cast<long>(latencies.size()),
            failures,
            seconds,
            at(0.50),
            at(0.99),
            latencies.back()};
}

void printFigures(const std::string &name, const LoadFigures &f)
{
    std::printf(
        "%-44s %8ld req %6ld failed %9.1f req/s  p50 %6.2f ms  p99 %6.2f ms  max %7.2f ms\n",
        name.c_str(), f.requests, f.failures, static_cast<double>(f.requests) / f.seconds, f.p50Ms,
        f.p99Ms, f.maxMs);
    std::fflush(stdout);
}

// The colon stops a field from matching a longer name that begins alike. The kernel gives kB, so
// 20480 becomes 20; -1 means that the process or the field was not found.
double statusMebibytes(int pid, const std::string &field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024;
    return -1;
}

void addBenchAccount(DataFolder &data)
{
    data.addCompany("Entreprise Banc d'essai", benchIfu);
    data.addUser(benchEmail, "Banc d'essai", benchIfu, benchPassword);
}

BenchStore BenchStore::fromCommandLine(int argc, char **argv)
{
    BenchStore store;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Null for the last argument, so an option without its value ends in the usage message.
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (option == "--database" && value) {
            store.databaseUrl = value;
            ++i;
        } else if (option == "--processes" && value && std::atoi(value) >= 1) {
            store.processes = std::atoi(value);
            ++i;
        } else {
            std::fprintf(stderr, "usage: %s [--database postgresql://... [--processes N]]\n",
                         argv[0]);
            std::exit(2);
        }
    }
    // Checked after the loop because the two options may come in either order.
    if (store.processes > 1 && !store.databaseUrl) {
        std::fprintf(stderr, "%s: several processes share a PostgreSQL database only\n", argv[0]);
        std::exit(2);
    }
    return store;
}

std::string BenchStore::label() const
{
    if (!databaseUrl)
        return "SQLite";
    return "PostgreSQL, " + std::to_string(processes) + (processes > 1 ? " processes" : " process");
}

std::unique_ptr<DataFolder> BenchStore::dataFolder() const
{
    return databaseUrl ? std::make_unique<DataFolder>(ExistingDatabase{*databaseUrl})
                       : std::make_unique<DataFolder>();
}

BenchServers::BenchServers(const DataFolder &data, int processes,
                           const std::vector<std::string> &arguments)
{
    // first() takes the front of this list, so it needs `processes` to be at least 1.
    for (int i = 0; i < processes; ++i)
        m_servers.push_back(std::make_unique<ServerProcess>(data, arguments));
}

// Defined here because the header only declares ServerProcess, and unique_ptr needs the complete
// type to delete it.
BenchServers::~BenchServers() = default;

std::vector<int> BenchServers::ports() const
{
    std::vector<int> ports;
    for (const auto &server : m_servers)
        ports.push_back(server->port());
    return ports;
}
