// Logging in over a new TLS connection each time: TCP connection, TLS handshake (P-256
// certificate of a private authority) and POST /api/v1/login, one after the other, 500 times;
// and the same over plain HTTP for comparison. The user's password is hashed at the tests'
// trivial cost, so that the figures are those of the connection, not of argon2id (about 50 ms
// more at the standard cost, by design). Target: p99 under 100 ms.
#include "bench_report.h"
#include "server_load.h"
#include "support/server_process.h"
#include "test_certificates.h"

#include <cstdio>
#include <fstream>

namespace {

constexpr int logins = 500;

// `logins` logins, each on a connection of its own (the client keeps none alive).
LoadFigures timeLogins(httplib::Client &client)
{
    const auto body = Json{{"email", benchEmail}, {"password", benchPassword}}.dump();
    std::vector<double> latencies;
    long failures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < logins; ++i) {
        const auto before = std::chrono::steady_clock::now();
        const auto result = client.Post("/api/v1/login", body, "application/json");
        latencies.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before)
                .count());
        if (!result || result->status != 200)
            ++failures;
    }
    return loadFigures(
        std::move(latencies), failures,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

} // namespace

int main()
{
    DataFolder data;
    addBenchAccount(data);
    DataFolder files;
    TestCertificateAuthority ca(files.path(), "Banc d'essai CA");
    const auto issued = ca.issueForLoopback("serveur");

    LoadFigures secure;
    {
        ServerProcess server(
            data, {"--tls-cert", issued.certificate.string(), "--tls-key", issued.key.string()});
        auto client = server.tlsClient(ca.certificateFile());
        client.set_keep_alive(false);
        secure = timeLogins(client);
    }
    printFigures("TLS handshake + login, new connections", secure);
    LoadFigures plain;
    {
        ServerProcess server(data);
        auto client = server.client();
        client.set_keep_alive(false);
        plain = timeLogins(client);
    }
    printFigures("plain HTTP login, new connections", plain);

    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    std::getline(loadavg, load);
    std::printf("machine load average (1, 5, 15 min): %s\n", load.c_str());
    const bool whole = secure.failures == 0 && plain.failures == 0;
    reportFigure("TLS handshake + login, p50", secure.p50Ms, "ms", Target::below, 100);
    reportFigure("TLS handshake + login, p99", secure.p99Ms, "ms", Target::below, 100);
    return whole ? 0 : 1;
}
