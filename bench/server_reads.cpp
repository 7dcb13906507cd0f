// Read latency of fiscadesk-server: GET /api/v1/invoices (pages of 20 out of 100 000 invoices)
// and GET /api/v1/clients with a search over 10 000 clients, from 8 concurrent keep-alive
// connections on loopback. Target: p99 under 5 ms for both.
#include "server_load.h"
#include "support/seed.h"
#include "support/server_process.h"

#include "core/clock.h"
#include "store/accounts.h"
#include "store/clients.h"
#include "store/database.h"

#include <cstdio>
#include <fstream>

using namespace fiscadesk;

namespace {

constexpr int kInvoices = 100'000;
constexpr int kClients = 10'000;
constexpr int kConnections = 8;
constexpr const char* kIfu = "3201234567890";
constexpr const char* kEmail = "bench@fiscadesk.example";
constexpr const char* kPassword = "bench-password";

void seedClients(const testing::DataFolder& data) {
    static const char* kTowns[] = {"Cotonou", "Porto-Novo", "Parakou", "Abomey", "Bohicon",
                                   "Natitingou", "Lokossa", "Ouidah", "Djougou", "Kandi"};
    store::Database database(data.database());
    auto connection = database.connection();
    store::Transaction transaction(*connection);
    const auto company = store::AccountRepository(*connection).companyByIfu(kIfu);
    store::ClientRepository clients(*connection);
    for (int i = 0; i < kClients; ++i) {
        // One client in a thousand is a "Épicerie Zoé", the search below.
        const std::string name = i % 1000 == 7 ? "Épicerie Zoé " + std::to_string(i)
                                               : "Établissements Client " + std::to_string(i);
        clients.add(company->id, {name, std::to_string(3201000000000LL + i),
                                  "+229 97 " + std::to_string(100000 + i),
                                  std::string("Quartier ") + std::to_string(i % 97) + ", " +
                                      kTowns[i % 10]});
    }
    transaction.commit();
}

}  // namespace

int main() {
    testing::DataFolder data;
    data.addCompany("Entreprise Banc d'essai", kIfu);
    data.addUser(kEmail, "Banc d'essai", kIfu, kPassword);
    std::printf("seeding %d invoices and %d clients...\n", kInvoices, kClients);
    std::fflush(stdout);
    std::vector<std::string> statuses;
    for (int i = 0; i < kInvoices; ++i)
        statuses.push_back(i % 3 == 0 ? "confirmed" : i % 3 == 1 ? "awaiting_confirmation" : "cancelled");
    testing::seedInvoices(data, kIfu, statuses);
    seedClients(data);

    testing::ServerProcess server(data);
    auto probe = server.client();
    const auto token = testing::login(probe, kEmail, kPassword);
    const httplib::Headers headers = testing::bearer(token);
    const int pages = kInvoices / 20;

    const auto invoices = bench::runLoad(
        server.port(), kConnections, 50, 1000, [&](httplib::Client& client, long n) {
            const auto page = 1 + (n * 7919) % pages;
            const auto result = client.Get(
                "/api/v1/invoices?page=" + std::to_string(page) + "&perPage=20", headers);
            return result && result->status == 200;
        });
    bench::printFigures("GET /api/v1/invoices (20 of 100 000)", invoices);

    const auto first = bench::runLoad(
        server.port(), kConnections, 50, 1000, [&](httplib::Client& client, long n) {
            const auto result = client.Get(
                "/api/v1/invoices?page=" + std::to_string(1 + n % 3) + "&perPage=20", headers);
            return result && result->status == 200;
        });
    bench::printFigures("GET /api/v1/invoices pages 1-3", first);

    const auto filtered = bench::runLoad(
        server.port(), kConnections, 50, 1000, [&](httplib::Client& client, long n) {
            const auto page = 1 + (n * 7919) % (pages / 3);
            const auto result = client.Get("/api/v1/invoices?page=" + std::to_string(page) +
                                               "&perPage=20&status=confirmed",
                                           headers);
            return result && result->status == 200;
        });
    bench::printFigures("GET /api/v1/invoices status=confirmed", filtered);

    const auto search = bench::runLoad(
        server.port(), kConnections, 50, 1000, [&](httplib::Client& client, long) {
            const auto result = client.Get("/api/v1/clients?q=epicerie%20zoe", headers);
            return result && result->status == 200 && result->body.size() > 100;
        });
    bench::printFigures("GET /api/v1/clients?q= (10 000 clients)", search);

    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    std::getline(loadavg, load);
    std::printf("machine load average (1, 5, 15 min): %s\n", load.c_str());
    const auto worst = std::max(invoices.p99Ms, search.p99Ms);
    std::printf("target p99 < 5 ms: %s\n", worst < 5.0 ? "met" : "MISSED");
    return 0;
}
