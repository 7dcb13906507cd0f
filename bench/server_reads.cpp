// Read latency of fiscadesk-server: GET /api/v1/invoices (pages of 20 out of 100 000 invoices:
// any page, the first three, and any page of each status chip) and GET /api/v1/clients with a
// search over 10 000 clients, from 8 concurrent keep-alive connections on loopback. Target: p99
// under 5 ms for both on SQLite. With --database URL [--processes N]: on that PostgreSQL
// database, the connections spread over N server processes; target p99 under 10 ms.
#include "bench_report.h"
#include "server_load.h"
#include "support/seed.h"
#include "support/server_process.h"

#include "core/clock.h"
#include "store/accounts.h"
#include "store/clients.h"
#include "store/open_store.h"

#include <cstdio>
#include <fstream>

namespace {

constexpr int invoiceCount = 100'000;
constexpr int clientCount = 10'000;
constexpr int connections = 8;

void seedClients(const DataFolder &data)
{
    static const char *towns[] = {"Cotonou",    "Porto-Novo", "Parakou", "Abomey",  "Bohicon",
                                  "Natitingou", "Lokossa",    "Ouidah",  "Djougou", "Kandi"};
    const auto database = openStore(data.databaseUrl(), data.database());
    auto connection = database->connection();
    Transaction transaction(*connection);
    const auto company = AccountRepository(*connection).companyByIfu(benchIfu);
    ClientRepository clients(*connection);
    for (int i = 0; i < clientCount; ++i) {
        // One client in a thousand is a "Épicerie Zoé", the search below.
        const std::string name = i % 1000 == 7 ? "Épicerie Zoé " + std::to_string(i)
                                               : "Établissements Client " + std::to_string(i);
        clients.add(company->id,
                    {name, std::to_string(3201000000000LL + i),
                     "+229 97 " + std::to_string(100000 + i),
                     std::string("Quartier ") + std::to_string(i % 97) + ", " + towns[i % 10]});
    }
    transaction.commit();
}

} // namespace

int main(int argc, char **argv)
{
    const auto store = BenchStore::fromCommandLine(argc, argv);
    const auto folder = store.dataFolder();
    auto &data = *folder;
    addBenchAccount(data);
    std::printf("seeding %d invoices and %d clients...\n", invoiceCount, clientCount);
    std::fflush(stdout);
    std::vector<std::string> statuses;
    for (int i = 0; i < invoiceCount; ++i)
        statuses.push_back(i % 3 == 0       ? "confirmed"
                               : i % 3 == 1 ? "awaiting_confirmation"
                                            : "cancelled");
    seedInvoices(data, benchIfu, statuses);
    seedClients(data);
    if (store.databaseUrl) {
        // What a database's own maintenance and the server's do after a bulk load, done now
        // rather than during the measure: the planner's statistics, the visibility of the rows
        // just written, and their counts per block folded.
        std::printf("vacuum and analyze...\n");
        std::fflush(stdout);
        const auto database = openStore(data.databaseUrl(), data.database());
        database->upkeep();
        database->connection()->execute("VACUUM ANALYZE");
    }

    const BenchServers servers(data, store.processes);
    const auto ports = servers.ports();
    auto probe = servers.first().client();
    const auto token = login(probe, benchEmail, benchPassword);
    const httplib::Headers headers = bearer(token);
    const int pages = invoiceCount / 20;

    const auto invoices =
        runLoad(ports, connections, 50, 1000, [&](httplib::Client &client, long n) {
            const auto page = 1 + (n * 7919) % pages;
            const auto result = client.Get(
                "/api/v1/invoices?page=" + std::to_string(page) + "&perPage=20", headers);
            return result && result->status == 200;
        });
    printFigures("GET /api/v1/invoices (20 of 100 000)", invoices);

    const auto first = runLoad(ports, connections, 50, 1000, [&](httplib::Client &client, long n) {
        const auto result = client.Get(
            "/api/v1/invoices?page=" + std::to_string(1 + n % 3) + "&perPage=20", headers);
        return result && result->status == 200;
    });
    printFigures("GET /api/v1/invoices pages 1-3", first);

    // Each status chip in turn; a third of the invoices has each status.
    static const char *const chipStatuses[] = {"confirmed", "cancelled", "awaiting_confirmation"};
    const auto filtered =
        runLoad(ports, connections, 50, 1000, [&](httplib::Client &client, long n) {
            const auto page = 1 + (n * 7919) % (pages / 3);
            const auto result = client.Get("/api/v1/invoices?page=" + std::to_string(page)
                                               + "&perPage=20&status=" + chipStatuses[n % 3],
                                           headers);
            return result && result->status == 200;
        });
    printFigures("GET /api/v1/invoices status=each chip", filtered);

    const auto search = runLoad(ports, connections, 50, 1000, [&](httplib::Client &client, long) {
        const auto result = client.Get("/api/v1/clients?q=epicerie%20zoe", headers);
        return result && result->status == 200 && result->body.size() > 100;
    });
    printFigures("GET /api/v1/clients?q= (10 000 clients)", search);

    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    std::getline(loadavg, load);
    std::printf("machine load average (1, 5, 15 min): %s\n", load.c_str());
    // The figures on SQLite keep their names; on PostgreSQL they say where they were measured.
    const auto name = [&](const std::string &figure) {
        return store.databaseUrl ? figure + " (" + store.label() + ")" : figure;
    };
    const double bound = store.databaseUrl ? 10 : 5;
    reportFigure(name("GET /api/v1/invoices, any page, p99"), invoices.p99Ms, "ms", Target::below,
                 bound);
    reportFigure(name("GET /api/v1/invoices, pages 1-3, p99"), first.p99Ms, "ms", Target::below,
                 bound);
    reportFigure(name("GET /api/v1/invoices?status=(each chip), p99"), filtered.p99Ms, "ms",
                 Target::below, bound);
    reportFigure(name("GET /api/v1/clients?q=, p99"), search.p99Ms, "ms", Target::below, bound);
    return 0;
}
