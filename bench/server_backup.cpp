// A backup of 100 000 invoices taken with `fiscadesk-server backup` while the server answers
// GET /api/v1/invoices (pages of 20, from 8 keep-alive connections): the backup's duration, and
// the p99 of the reads while it runs against their p99 without it. Target: the p99 at most
// doubled; the backup within 60 s.
#include "bench_report.h"
#include "server_load.h"
#include "support/seed.h"
#include "support/server_process.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

constexpr int invoiceCount = 100'000;
constexpr int connections = 8;

} // namespace

int main()
{
    DataFolder data;
    addBenchAccount(data);
    std::printf("seeding %d invoices...\n", invoiceCount);
    std::fflush(stdout);
    std::vector<std::string> statuses;
    for (int i = 0; i < invoiceCount; ++i)
        statuses.push_back(i % 3 == 0 ? "confirmed" : "awaiting_confirmation");
    seedInvoices(data, benchIfu, statuses);

    ServerProcess server(data);
    auto probe = server.client();
    const httplib::Headers headers = bearer(login(probe, benchEmail, benchPassword));
    const int pages = invoiceCount / 20;
    // 7919 shares no factor with the 5000 pages, so consecutive numbers jump about the listing,
    // yet 5000 in a row reach every page once: n = 0, 1, 2 give pages 1, 2920, 839.
    const auto read = [&](httplib::Client &client, long n) {
        const auto page = 1 + (n * 7919) % pages;
        const auto result =
            client.Get("/api/v1/invoices?page=" + std::to_string(page) + "&perPage=20", headers);
        return result && result->status == 200;
    };

    // The baseline is taken first, on the same server and store, because the last figure divides
    // by its p99.
    const auto quiet = runLoad(server.port(), connections, 50, 1000, read);
    printFigures("reads without a backup", quiet);

    DataFolder backups;
    const auto file = backups.path() / "sauvegarde.sqlite3";
    // Atomic because the backup thread sets it while the load threads poll it before each request.
    std::atomic<bool> done{false};
    CommandResult backup;
    double backupSeconds = 0;
    std::thread backingUp([&] {
        const auto start = std::chrono::steady_clock::now();
        backup =
            runServerCommand({"backup", "--data", data.path().string(), "--to", file.string()});
        backupSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Set whether or not the backup succeeded, so the load stops either way; the exit code is
        // looked at after the join.
        done = true;
    });
    // There is no warm-up, so that measuring starts along with the backup. The million requests
    // per connection are a ceiling: the end of the backup stops the load, and a request already
    // under way then is still finished and counted.
    const auto during =
        runLoad(server.port(), connections, 0, 1'000'000, read, [&] { return done.load(); });
    // The join makes backup and backupSeconds readable here. It has to come before any return,
    // since destroying a joinable thread ends the program.
    backingUp.join();
    // Checked before file_size below, which throws when the backup file does not exist.
    if (backup.exitCode != 0) {
        std::fprintf(stderr, "the backup failed: %s\n", backup.err.c_str());
        return 1;
    }
    printFigures("reads during the backup", during);
    std::printf("store %.0f MiB, backup %.0f MiB, written in %.2f s\n",
                static_cast<double>(std::filesystem::file_size(data.database())) / 1048576.0,
                static_cast<double>(std::filesystem::file_size(file)) / 1048576.0, backupSeconds);

    std::ifstream loadavg("/proc/loadavg");
    std::string load;
    std::getline(loadavg, load);
    std::printf("machine load average (1, 5, 15 min): %s\n", load.c_str());
    reportFigure("backup of 100 000 invoices while serving", backupSeconds, "s", Target::below, 60);
    reportFigure("reads' p99 during the backup / without it", during.p99Ms / quiet.p99Ms, "x",
                 Target::atMost, 2);
    return 0;
}
