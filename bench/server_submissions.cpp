// Submission throughput of fiscadesk-server through the built-in authority simulator, from 8
// concurrent keep-alive connections, and the latency of submit + confirm. On SQLite (the
// default): with the durable setting (every commit synced to the disk, the default) and with
// --sync normal. With --database URL [--processes N]: on that PostgreSQL database, committed as
// the database commits, the connections spread over N server processes.
// Targets: at least 100 durable submissions per second, 300 with two processes on PostgreSQL.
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

// Runs both loads against the servers of `store` started with `arguments`; gives submissions
// per second.
double measure(const BenchStore &store, const std::vector<std::string> &arguments,
               const std::string &label)
{
    const auto data = store.dataFolder();
    addBenchAccount(*data);
    const BenchServers servers(*data, store.processes, arguments);
    auto probe = servers.first().client();
    const auto token = login(probe, benchEmail, benchPassword);

    const auto submissions =
        runLoad(servers.ports(), connections, 20, 250, [&](httplib::Client &client, long n) {
            const auto result =
                submitInvoice(client, token, "bench-s-" + std::to_string(n), envelope(n));
            return result && result->status == 202;
        });
    printFigures("POST /api/v1/invoices (submission), " + label, submissions);

    const auto lifecycle =
        runLoad(servers.ports(), connections, 10, 125, [&](httplib::Client &client, long n) {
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

int main(int argc, char **argv)
{
    const auto store = BenchStore::fromCommandLine(argc, argv);
    const double durable = measure(store, {}, "durable, " + store.label());
    if (!store.databaseUrl)
        measure(store, {"--sync", "normal"}, "--sync normal");

    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    std::getline(loadavg, load);
    std::printf("machine load average (1, 5, 15 min): %s\n", load.c_str());
    if (store.databaseUrl)
        reportFigure("durable submissions, " + store.label(), durable, "/s", Target::atLeast,
                     store.processes > 1 ? 300 : 100);
    else
        reportFigure("durable submissions", durable, "/s", Target::atLeast, 100);
    return 0;
}
