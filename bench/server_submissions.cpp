// Submission throughput of fiscadesk-server through the built-in authority simulator, from 8
// concurrent keep-alive connections, and the latency of submit + confirm: with the durable
// setting (every commit synced to the disk, the default) and with --sync normal.
// Target: at least 100 submissions per second with the durable setting.
#include "bench_report.h"
#include "server_load.h"
#include "support/invoices.h"
#include "support/server_process.h"

#include <cstdio>
#include <fstream>
#include <vector>

namespace {

constexpr int connections = 8;

Json envelope(long n)
{
    return sale(benchIfu,
                {article("Article " + std::to_string(n), 1000 + n % 500, 2.0, "B"),
                 article("Eau", 300, 3.0, "A")});
}

// Runs both loads against a server started with `arguments`; gives submissions per second.
double measure(const std::vector<std::string> &arguments, const std::string &label)
{
    DataFolder data;
    addBenchAccount(data);
    ServerProcess server(data, arguments);
    auto probe = server.client();
    const auto token = login(probe, benchEmail, benchPassword);

    const auto submissions =
        runLoad(server.port(), connections, 20, 250, [&](httplib::Client &client, long n) {
            const auto result =
                submitInvoice(client, token, "bench-s-" + std::to_string(n), envelope(n));
            return result && result->status == 202;
        });
    printFigures("POST /api/v1/invoices (submission), " + label, submissions);

    const auto lifecycle =
        runLoad(server.port(), connections, 10, 125, [&](httplib::Client &client, long n) {
            const auto submitted =
                submitInvoice(client, token, "bench-c-" + std::to_string(n), envelope(n));
            if (!submitted || submitted->status != 202)
                return false;
            const auto record = body(submitted);
            const auto confirmed = confirmInvoice(client, token, record["id"], record["dgiTotal"]);
            return confirmed && confirmed->status == 200;
        });
    printFigures("submit + confirm, " + label, lifecycle);
    return static_cast<double>(submissions.requests) / submissions.seconds;
}

} // namespace

int main()
{
    const double durable = measure({}, "durable");
    measure({"--sync", "normal"}, "--sync normal");

    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    std::getline(loadavg, load);
    std::printf("machine load average (1, 5, 15 min): %s\n", load.c_str());
    reportFigure("durable submissions", durable, "/s", Target::atLeast, 100);
    return 0;
}
