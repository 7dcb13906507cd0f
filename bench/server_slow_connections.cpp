// Latency of a normal request to fiscadesk-server while slow clients hold connections open.
// First 300 slow connections: 100 idle TCP connections, 100 that sent half a request, and 100
// that trickle one header line every 2 s. Then 100 slow readers of a full page: each asks for
// 100 invoices whose every text is at the longest allowed (over 5 MB) and reads 1 KiB of it
// every half second. Each measured request opens its own connection and reads the client
// directory with a session token. Targets: p99 under 200 ms in both; the server's peak memory
// with the slow readers under 250 MiB.
#include "bench_report.h"
#include "server_load.h"
#include "support/invoices.h"
#include "support/seed.h"
#include "support/server_process.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int slowConnections = 300;
constexpr int measured = 500;

constexpr int slowReaders = 100;

// `receiveBuffer`: a small receive buffer, for a client that reads slowly (0: the system's).
int connectTo(int port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        throw std::runtime_error("connect");
    return fd;
}

void sendText(int fd, const std::string &text)
{
    (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

// True while the server has not closed the connection.
bool stillOpen(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0)
        return true;
    char byte;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

struct Latencies
{
    std::vector<double> milliseconds;
    long failures = 0;
    double seconds = 0;

    double at(double q) const
    {
        return milliseconds[std::min(milliseconds.size() - 1,
                                     static_cast<std::size_t>(q * double(milliseconds.size())))];
    }
};

// `measured` reads of the client directory, each on a new connection.
Latencies measure(int port, const std::string &token)
{
    const std::string request = "GET /api/v1/clients HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Authorization: Bearer "
        + token + "\r\nConnection: close\r\n\r\n";
    Latencies latencies;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < measured; ++i) {
        const auto before = std::chrono::steady_clock::now();
        const int fd = connectTo(port);
        sendText(fd, request);
        std::string answer;
        char buffer[16384];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        latencies.milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before)
                .count());
        if (answer.rfind("HTTP/1.1 200", 0) != 0)
            ++latencies.failures;
    }
    latencies.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::sort(latencies.milliseconds.begin(), latencies.milliseconds.end());
    return latencies;
}

void printLatencies(const Latencies &latencies)
{
    std::printf("%8d req %6ld failed  p50 %6.2f ms  p99 %6.2f ms  max %7.2f ms\n", measured,
                latencies.failures, latencies.at(0.50), latencies.at(0.99),
                latencies.milliseconds.back());
}

} // namespace

int main()
{
    DataFolder data;
    addBenchAccount(data);
    seedInvoices(data, benchIfu, std::vector<std::string>(100, "confirmed"), longestSale(benchIfu));
    ServerProcess server(data);
    auto probe = server.client();
    const auto token = login(probe, benchEmail, benchPassword);
    for (int i = 0; i < 50; ++i)
        probe.Post("/api/v1/clients", bearer(token),
                   Json{{"name", "Client " + std::to_string(i)}}.dump(), "application/json");

    std::vector<int> slow;
    for (int i = 0; i < slowConnections; ++i) {
        slow.push_back(connectTo(server.port()));
        if (i % 3 == 1)
            sendText(slow.back(),
                     "POST /api/v1/login HTTP/1.1\r\nHost: x\r\n"
                     "Content-Length: 100\r\n\r\n{\"email\":");
        else if (i % 3 == 2)
            sendText(slow.back(), "GET /api/v1/clients HTTP/1.1\r\n");
    }
    std::atomic<bool> done{false};
    std::thread trickler([&] {
        for (int line = 0; !done; ++line) {
            for (std::size_t i = 2; i < slow.size(); i += 3)
                sendText(slow[i], "X-Trickle-" + std::to_string(line) + ": 1\r\n");
            for (int tick = 0; tick < 20 && !done; ++tick)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });

    const auto latencies = measure(server.port(), token);
    int open = 0;
    for (const int fd : slow)
        open += stillOpen(fd);
    done = true;
    trickler.join();
    for (const int fd : slow)
        ::close(fd);

    std::printf("GET /api/v1/clients, new connection each, %d slow connections open "
                "(%d still open at the end, after %.1f s)\n",
                slowConnections, open, latencies.seconds);
    printLatencies(latencies);

    // Slow readers of a full page of the longest invoices.
    const double idleMebibytes = statusMebibytes(server.pid(), "VmRSS");
    const std::string page = "GET /api/v1/invoices?perPage=100 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Authorization: Bearer "
        + token + "\r\n\r\n";
    std::vector<int> readers;
    for (int i = 0; i < slowReaders; ++i) {
        readers.push_back(connectTo(server.port(), 4096));
        sendText(readers.back(), page);
    }
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        char buffer[1024];
        while (reading) {
            for (const int fd : readers)
                (void)::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    const auto meanwhile = measure(server.port(), token);
    const double peakMebibytes = statusMebibytes(server.pid(), "VmHWM");
    reading = false;
    reader.join();
    for (const int fd : readers)
        ::close(fd);
    std::printf("GET /api/v1/clients while %d clients read a page of over 5 MB at 2 KiB/s\n",
                slowReaders);
    printLatencies(meanwhile);
    std::printf("server memory: %.1f MiB before the slow readers, peak %.1f MiB\n", idleMebibytes,
                peakMebibytes);
    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    std::getline(loadavg, load);
    std::printf("machine load average (1, 5, 15 min): %s\n", load.c_str());
    reportFigure("a request among 300 slow connections, p99", latencies.at(0.99), "ms",
                 Target::below, 200);
    reportFigure("a request among 100 slow readers of a full page, p99", meanwhile.at(0.99), "ms",
                 Target::below, 200);
    reportFigure("server peak memory with 100 slow readers", peakMebibytes, "MiB", Target::below,
                 250);
    reportFigure("failed requests", double(latencies.failures + meanwhile.failures), "",
                 Target::atMost, 0);
    return 0;
}
