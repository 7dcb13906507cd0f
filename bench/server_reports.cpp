// Finding and reporting in fiscadesk-server among 100 000 invoices of one company over a year:
// searches of the listing (parts of codes, buyers' names with and without accents, IFUs, ids,
// alone or with a month and a status) and the summary of one month, as one user asks for them
// (one keep-alive connection on loopback; each kind of search on its own too) and from 8 at
// once; then the CSV export of all 100 000 invoices, with the server's peak memory against that
// of an export of 10 000. Targets, for one user: search p99 under 20 ms, summary p99 under
// 50 ms; and no growth of the peak memory with the number of invoices exported.
#include "bench_report.h"
#include "server_load.h"
#include "support/server_process.h"

#include "core/clock.h"
#include "store/accounts.h"
#include "store/invoices.h"
#include "store/sqlite_database.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

namespace {

constexpr int invoiceCount = 100'000;
constexpr int buyerCount = 2'000;
constexpr int connections = 8;
// The year of invoices starts here, and one comes every 315 s (100 000 in a year).
constexpr std::int64_t firstInstant = 1'735'689'600; // 2025-01-01T00:00:00Z
constexpr std::int64_t spacing = 315;

const char *const buyerNames[] = {"Épicerie",      "Boulangerie", "Pharmacie", "Société",  "Hôtel",
                                  "Quincaillerie", "Librairie",   "Garage",    "Clinique", "Café"};
// The first words of the names, as typed without accents, in lower case.
const char *const plainWords[] = {"epicerie",      "boulangerie", "pharmacie", "societe",  "hotel",
                                  "quincaillerie", "librairie",   "garage",    "clinique", "cafe"};
const char *const towns[] = {"Cotonou", "Porto-Novo", "Parakou", "Abomey", "Bohicon", "Ouidah"};

std::string buyerName(int buyer)
{
    return std::string(buyerNames[buyer % 10]) + " " + towns[buyer % 6] + " n°"
        + std::to_string(buyer);
}

std::string buyerIfu(int buyer) { return std::to_string(3202000000000LL + buyer * 7919LL); }

// The invoices, with what the authority would have answered: 85 % sales, 5 % export sales,
// 8 % credit notes, 2 % export credit notes; 80 % confirmed, 10 % cancelled, 10 % awaiting.
// Gives each invoice's code (empty when not confirmed).
std::vector<std::string> seedYear(const DataFolder &data)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::mt19937_64 random(23);
    std::vector<std::string> codes;
    SqliteDatabase database(data.database(), SyncMode::normal);
    auto connection = database.connection();
    Transaction transaction(*connection);
    const auto company = AccountRepository(*connection).companyByIfu(benchIfu);
    InvoiceRepository invoices(*connection);
    for (int i = 0; i < invoiceCount; ++i) {
        const int kind = i % 100;
        const char *type = kind < 85 ? "FV" : kind < 90 ? "EV" : kind < 98 ? "FA" : "EA";
        const int state = (i * 7) % 10;
        const char *status = state < 8 ? "confirmed"
            : state < 9                ? "cancelled"
                                       : "awaiting_confirmation";
        const int buyer = static_cast<int>(random() % buyerCount);
        const std::int64_t price = 1000 + static_cast<std::int64_t>(random() % 200'000);
        const char group = type[0] == 'E' ? 'C' : "ABDB"[i % 4];
        Invoice invoice;
        invoice.companyId = company->id;
        invoice.type = type;
        invoice.status = status;
        invoice.createdAt = isoUtc(firstInstant + i * spacing);
        invoice.companyName = company->name;
        invoice.ifu = company->ifu;
        invoice.estimatedTotal = price;
        invoice.dgiTotal = price;
        invoice.dgiUid = "uid-" + std::to_string(i);
        invoice.request = {{"type", type},
                           {"ifu", company->ifu},
                           {"operator", {{"name", "Caisse 1"}}},
                           {"items",
                            Json::array({{{"name", "Article"},
                                          {"price", price},
                                          {"quantity", 1.0},
                                          {"taxGroup", std::string(1, group)}}})},
                           {"payment", Json::array({{{"name", "ESPECES"}, {"amount", price}}})},
                           {"client", {{"name", buyerName(buyer)}, {"ifu", buyerIfu(buyer)}}}};
        Json figures = {{"uid", *invoice.dgiUid}};
        for (const char *key :
             {"taa", "tab", "tac", "tad", "tae", "taf", "hab", "vab", "had", "vad", "ts", "aib"})
            figures[key] = 0;
        figures[std::string("ta") + static_cast<char>(group - 'A' + 'a')] = price;
        if (group == 'B' || group == 'D') {
            const auto beforeTax = (price * 100 + 59) / 118;
            figures[group == 'B' ? "hab" : "had"] = beforeTax;
            figures[group == 'B' ? "vab" : "vad"] = price - beforeTax;
        }
        figures["total"] = price;
        invoice.dgiResponses = {{"submission", figures}};
        std::string code;
        if (invoice.status == "confirmed") {
            for (int c = 0; c < 24; ++c)
                code += alphabet[random() % 36];
            invoice.confirmedAt = isoUtc(firstInstant + i * spacing + 60);
            invoice.dgiResponses["confirmation"] = {{"codeMECeFDGI", code},
                                                    {"counters", "1/1 FV"},
                                                    {"nim", "SIM4567890"},
                                                    {"dateTime", "01/01/2025 00:01:00"},
                                                    {"qrCode", "F;SIM4567890;" + code}};
        }
        invoice.idempotencyKey = "bench-" + std::to_string(i);
        invoice.requestDigest = "bench";
        invoices.add(invoice);
        codes.push_back(code);
    }
    transaction.commit();
    return codes;
}

struct Export
{
    double seconds = 0;
    long bytes = 0;
    long lines = 0;
    bool ok = false;
};

// Reads an export as it arrives, keeping nothing but counts.
Export exportInvoices(int port, const httplib::Headers &headers, const std::string &query)
{
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(120);
    Export figures;
    const auto start = std::chrono::steady_clock::now();
    const auto result = client.Get("/api/v1/invoices/export" + query, headers,
                                   [&](const char *data, std::size_t length) {
                                       figures.bytes += static_cast<long>(length);
                                       for (std::size_t i = 0; i < length; ++i)
                                           figures.lines += data[i] == '\n';
                                       return true;
                                   });
    figures.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.ok = result && result->status == 200;
    return figures;
}

} // namespace

int main()
{
    DataFolder data;
    addBenchAccount(data);
    std::printf("seeding %d invoices...\n", invoiceCount);
    std::fflush(stdout);
    const auto codes = seedYear(data);

    ServerProcess server(data, {"--time-zone", "Africa/Porto-Novo"});
    auto probe = server.client();
    const auto token = login(probe, benchEmail, benchPassword);
    const httplib::Headers headers = bearer(token);

    // One search of each kind in turn, each for another invoice or buyer.
    const auto searchParams = [&](long n) -> httplib::Params {
        const auto i = static_cast<std::size_t>((n * 7919) % invoiceCount);
        const auto buyer = static_cast<int>((n * 104729) % buyerCount);
        std::size_t confirmed = i;
        while (codes[confirmed].empty())
            confirmed = (confirmed + 1) % codes.size();
        const auto &code = codes[confirmed];
        const std::string month = std::string(n % 12 < 9 ? "0" : "") + std::to_string(n % 12 + 1);
        const httplib::Params aMonth = {{"from", "2025-" + month + "-01"},
                                        {"to", "2025-" + month + "-28"}};
        httplib::Params params = {{"perPage", "20"}};
        const auto add = [&params](const httplib::Params &more) {
            params.insert(more.begin(), more.end());
            return params;
        };
        switch (n % 8) {
        case 0: return add({{"q", code.substr(4, 8)}}); // part of a code
        case 1: return add({{"q", code}});              // a whole code
        case 2: return add({{"q", buyerName(buyer)}});  // a name, with its accents
        case 3:                                         // a name in part, without accents
            return add({{"q",
                         std::string(plainWords[buyer % 10]) + " "
                             + std::string(towns[buyer % 6]).substr(0, 4)}});
        case 4: return add({{"q", buyerIfu(buyer)}});             // an IFU
        case 5: return add({{"q", "#" + std::to_string(i + 1)}}); // an id
        case 6: add(aMonth); return add({{"q", buyerName(buyer)}, {"status", "confirmed"}});
        default: add(aMonth); return add({{"q", "epicerie"}}); // a common word, a month
        }
    };
    const auto searchOnce = [&](httplib::Client &client, long n) {
        const auto result = client.Get("/api/v1/invoices", searchParams(n), headers);
        return result && result->status == 200
            && result->body.find("\"pagination\"") != std::string::npos;
    };
    // Each kind alone, from one connection: one user searching.
    static const char *const kinds[] = {"part of a code",
                                        "a whole code",
                                        "a name",
                                        "a name in part, unaccented",
                                        "an IFU",
                                        "an id",
                                        "a name, a month, confirmed",
                                        "a common word, a month"};
    for (int kind = 0; kind < 8; ++kind)
        printFigures(std::string("  search: ") + kinds[kind],
                     runLoad(server.port(), 1, 5, 50, [&](httplib::Client &client, long n) {
                         return searchOnce(client, n * 8 + kind);
                     }));
    const auto alone = runLoad(server.port(), 1, 20, 400, searchOnce);
    printFigures("GET /api/v1/invoices?q=..., 1 connection", alone);
    const auto search = runLoad(server.port(), connections, 40, 500, searchOnce);
    printFigures("GET /api/v1/invoices?q=..., 8 connections", search);

    const auto summaryOnce = [&](httplib::Client &client, long n) {
        const auto month = std::to_string(n % 12 + 1);
        const auto padded = month.size() == 1 ? "0" + month : month;
        const auto result = client.Get("/api/v1/reports/summary?from=2025-" + padded
                                           + "-01&to=2025-" + padded + "-28",
                                       headers);
        return result && result->status == 200;
    };
    const auto summaryAlone = runLoad(server.port(), 1, 12, 200, summaryOnce);
    printFigures("GET /api/v1/reports/summary (a month), 1 connection", summaryAlone);
    const auto summary = runLoad(server.port(), connections, 12, 100, summaryOnce);
    printFigures("GET /api/v1/reports/summary (a month), 8 connections", summary);

    // The export: first a tenth of the invoices, then all of them, with the server's resident
    // memory sampled while each runs (its peak so far already holds the searches' and
    // summaries' 8 connections, which would hide a smaller growth).
    const auto exportWatched = [&](const std::string &query, double &largestMebibytes) {
        std::atomic<bool> running{true};
        largestMebibytes = 0;
        std::thread sampler([&] {
            while (running) {
                largestMebibytes =
                    std::max(largestMebibytes, statusMebibytes(server.pid(), "VmRSS"));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const auto figures = exportInvoices(server.port(), headers, query);
        running = false;
        sampler.join();
        return figures;
    };
    const double before = statusMebibytes(server.pid(), "VmRSS");
    double duringTenth = 0;
    double duringAll = 0;
    const auto tenth = exportWatched("?from=2025-01-01&to=2025-02-06", duringTenth);
    const auto all = exportWatched("", duringAll);
    std::printf("export of %ld invoices: %.2f s, %.1f MiB; of %ld: %.2f s, %.1f MiB (%.0f "
                "invoices/s)\n",
                tenth.lines - 1, tenth.seconds, static_cast<double>(tenth.bytes) / 1048576,
                all.lines - 1, all.seconds, static_cast<double>(all.bytes) / 1048576,
                static_cast<double>(all.lines - 1) / all.seconds);
    std::printf("server resident memory: %.1f MiB before the exports, at most %.1f MiB during the "
                "first, %.1f MiB during the export of all %d; peak of the whole run %.1f MiB\n",
                before, duringTenth, duringAll, invoiceCount,
                statusMebibytes(server.pid(), "VmHWM"));

    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    std::getline(loadavg, load);
    std::printf("machine load average (1, 5, 15 min): %s\n", load.c_str());
    reportFigure("GET /api/v1/invoices?q=... among 100 000, one user, p99", alone.p99Ms, "ms",
                 Target::below, 20);
    reportFigure("GET /api/v1/reports/summary, one month, one user, p99", summaryAlone.p99Ms, "ms",
                 Target::below, 50);
    reportFigure("export of 100 000 invoices, duration", all.seconds, "s", Target::below, 30);
    reportFigure("server memory during the export of 100 000", duringAll, "MiB", Target::below, 64);
    reportFigure("server memory growth, export of 10 000 -> 100 000", duringAll - duringTenth,
                 "MiB", Target::atMost, 2);
    reportFigure("exported lines missing or failed requests",
                 static_cast<double>(alone.failures + search.failures + summaryAlone.failures
                                     + summary.failures + !tenth.ok + !all.ok
                                     + (invoiceCount + 1 - all.lines)),
                 "", Target::atMost, 0);
    return 0;
}
