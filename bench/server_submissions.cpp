// Submission throughput of fiscadesk-server through the built-in authority simulator, from 8
// concurrent keep-alive connections, and the latency of submit + confirm.
// Target: at least 300 submissions per second.
#include "server_load.h"
#include "support/invoices.h"
#include "support/server_process.h"

#include <cstdio>
#include <fstream>

using namespace fiscadesk;

namespace {

constexpr int kConnections = 8;
constexpr const char* kIfu = "3201234567890";
constexpr const char* kEmail = "bench@fiscadesk.example";
constexpr const char* kPassword = "bench-password";

testing::Json envelope(long n) {
    return testing::sale(kIfu, {testing::article("Article " + std::to_string(n), 1000 + n % 500, 2.0, "B"),
                                testing::article("Eau", 300, 3.0, "A")});
}

}  // namespace

int main() {
    testing::DataFolder data;
    data.addCompany("Entreprise Banc d'essai", kIfu);
    data.addUser(kEmail, "Banc d'essai", kIfu, kPassword);
    testing::ServerProcess server(data);
    auto probe = server.client();
    const auto token = testing::login(probe, kEmail, kPassword);

    const auto submissions = bench::runLoad(
        server.port(), kConnections, 20, 250, [&](httplib::Client& client, long n) {
            const auto result =
                testing::submitInvoice(client, token, "bench-s-" + std::to_string(n), envelope(n));
            return result && result->status == 202;
        });
    bench::printFigures("POST /api/v1/invoices (submission)", submissions);

    const auto lifecycle = bench::runLoad(
        server.port(), kConnections, 10, 125, [&](httplib::Client& client, long n) {
            const auto submitted =
                testing::submitInvoice(client, token, "bench-c-" + std::to_string(n), envelope(n));
            if (!submitted || submitted->status != 202) return false;
            const auto record = testing::body(submitted);
            const auto confirmed =
                testing::confirmInvoice(client, token, record["id"], record["dgiTotal"]);
            return confirmed && confirmed->status == 200;
        });
    bench::printFigures("submit + confirm", lifecycle);

    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    std::getline(loadavg, load);
    std::printf("machine load average (1, 5, 15 min): %s\n", load.c_str());
    const double perSecond = static_cast<double>(submissions.requests) / submissions.seconds;
    std::printf("target >= 300 submissions/s: %s\n", perSecond >= 300 ? "met" : "MISSED");
    return 0;
}
