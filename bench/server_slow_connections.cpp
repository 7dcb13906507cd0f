// Latency of a normal request to fiscadesk-server while 300 slow connections are open: 100
// idle TCP connections, 100 that sent half a request, and 100 that trickle one header line
// every 2 s. Each measured request opens its own connection and reads the client directory
// with a session token. Target: p99 under 200 ms.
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
constexpr const char *benchIfu = "3201234567890";
constexpr const char *benchEmail = "bench@fiscadesk.example";
constexpr const char *benchPassword = "bench-password";

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

} // namespace

int main()
{
    DataFolder data;
    data.addCompany("Entreprise Banc d'essai", benchIfu);
    data.addUser(benchEmail, "Banc d'essai", benchIfu, benchPassword);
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

    const std::string request = "GET /api/v1/clients HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Authorization: Bearer "
        + token + "\r\nConnection: close\r\n\r\n";
    std::vector<double> latencies;
    long failures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < measured; ++i) {
        const auto before = std::chrono::steady_clock::now();
        const int fd = connectTo(server.port());
        sendText(fd, request);
        std::string answer;
        char buffer[16384];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
        latencies.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before)
                .count());
        if (answer.rfind("HTTP/1.1 200", 0) != 0)
            ++failures;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int open = 0;
    for (const int fd : slow)
        open += stillOpen(fd);
    done = true;
    trickler.join();
    for (const int fd : slow)
        ::close(fd);

    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        return latencies[std::min(latencies.size() - 1,
                                  static_cast<std::size_t>(q * static_cast<double>(measured)))];
    };
    std::printf("GET /api/v1/clients, new connection each, %d slow connections open "
                "(%d still open at the end, after %.1f s)\n",
                slowConnections, open, seconds);
    std::printf("%8d req %6ld failed  p50 %6.2f ms  p99 %6.2f ms  max %7.2f ms\n", measured,
                failures, at(0.50), at(0.99), latencies.back());
    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    std::getline(loadavg, load);
    std::printf("machine load average (1, 5, 15 min): %s\n", load.c_str());
    std::printf("target p99 < 200 ms: %s\n", at(0.99) < 200 && failures == 0 ? "met" : "MISSED");
    return 0;
}
