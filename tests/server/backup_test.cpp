// Backups taken while the server serves and writes, restores, and scheduled backups.
#include "support/acknowledged_writes.h"
#include "support/server_process.h"
#include "wait_until.h"

#include "store/sqlite_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;

// The names of the files in a folder.
std::set<std::string> namesIn(const fs::path &folder)
{
    // A set makes the result independent of the order in which the folder is read, so two listings
    // compare directly and the last name is at rbegin().
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string &text, const std::string &part)
{
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Without force the command is expected to refuse a folder that already holds data; callers read
// the reason in err.
CommandResult restore(const fs::path &backup, const DataFolder &data, bool force = false)
{
    std::vector<std::string> arguments = {"restore", "--from", backup.string(), "--data",
                                          data.path().string()};
    if (force)
        arguments.push_back("--force");
    return runServerCommand(arguments);
}

// Takes a backup while writes go on, then restores it three ways: over the running server, which
// must refuse; into a new folder; and back into the original one.
TEST(BackupTest, ABackupUnderWritesRestoresEveryWriteAcknowledgedBeforeIt)
{
    if (onPostgres())
        GTEST_SKIP() << "the SQLite file's own";
    DataFolder data;
    TwoCompanies accounts(data);
    // Company B's relay token, sealed with this folder's key, which backups do not hold.
    ASSERT_EQ(runServerCommand({"set-authority", "--data", data.path().string(), "--company",
                                TwoCompanies::ifuB, "--url", "https://emcf.example"},
                               "jeton-b\n")
                  .exitCode,
              0);
    // A folder apart from the data, so that the listing below shows exactly what the backup
    // command leaves.
    DataFolder backups;
    const auto file = backups.path() / "sauvegarde.sqlite3";
    // Declared outside the block because it is compared after this server has ended.
    Holdings acknowledgedBefore;
    {
        ServerProcess server(data);
        AcknowledgedWrites writes(server, true);
        ASSERT_TRUE(waitUntil([&] { return writes.count() >= 60; }, std::chrono::seconds(60)));
        // Read before the backup starts, so each write in it must be in the backup. Writes
        // acknowledged later may or may not be, which is why the check below is holdsAll and not
        // equality.
        acknowledgedBefore = writes.acknowledged();
        const auto backup =
            runServerCommand({"backup", "--data", data.path().string(), "--to", file.string()});
        // Forced, so that the refusal can only come from the running server and not from the data
        // already in the folder.
        const auto whileServing = restore(file, data, true);
        writes.stop();
        ASSERT_EQ(backup.exitCode, 0) << backup.err;
        EXPECT_NE(whileServing.exitCode, 0);
        EXPECT_NE(whileServing.err.find("arrêtez le serveur"), std::string::npos)
            << whileServing.err;
        EXPECT_FALSE(acknowledgedBefore.invoices.empty());
        EXPECT_FALSE(acknowledgedBefore.clients.empty());
    }
    // One file and nothing else: no temporary or journal file stays beside the backup.
    EXPECT_EQ(namesIn(backups.path()), std::set<std::string>{"sauvegarde.sqlite3"});

    // Into a new folder, which has another key: company B's token must be given again, or the
    // original key copied in.
    DataFolder elsewhere;
    const auto restored = restore(file, elsewhere);
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    // The restore succeeds and still warns, naming the company whose token the new folder's key
    // cannot open.
    EXPECT_NE(restored.err.find(std::string("sociétés ") + TwoCompanies::ifuB), std::string::npos)
        << restored.err;
    Holdings held;
    {
        ServerProcess server(elsewhere);
        held = holdingsOf(server);
        EXPECT_TRUE(holdsAll(held, acknowledgedBefore));
    }

    // Back into the original folder, which holds data: only with --force, the data it replaces
    // kept beside it. Its own key opens company B's token.
    const auto refused = restore(file, data);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("contient déjà des données"), std::string::npos) << refused.err;
    const auto forced = restore(file, data, true);
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_NE(forced.err.find("gardées dans"), std::string::npos) << forced.err;
    // No word about tokens this time, since the folder's own key is still in place.
    EXPECT_EQ(forced.err.find("jeton"), std::string::npos) << forced.err;
    const auto names = namesIn(data.path());
    // Exactly one set-aside file after three attempts on this folder: the two refused ones must
    // not have moved anything.
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string &name) {
                                return name.starts_with("fiscadesk-remplacee-")
                                    && name.ends_with(".sqlite3");
                            }),
              1);
    ServerProcess server(data);
    const auto again = holdingsOf(server);
    // Equal to what the other folder held, although this one had received writes after the backup:
    // the data is replaced, not merged.
    EXPECT_EQ(again.invoices, held.invoices);
    EXPECT_EQ(again.clients, held.clients);
}

// Prepares one good backup and four unusable files, runs eleven commands that must fail with their
// own message, then checks that neither folder has changed.
TEST(BackupTest, BackupAndRestoreRefuseWhatTheyCannotDoSafely)
{
    if (onPostgres())
        GTEST_SKIP() << "the SQLite file's own";
    DataFolder data;
    TwoCompanies accounts(data);
    DataFolder files;
    const auto good = files.path() / "bonne.sqlite3";
    ASSERT_EQ(runServerCommand({"backup", "--data", data.path().string(), "--to", good.string()})
                  .exitCode,
              0);

    const auto text = files.path() / "texte.sqlite3";
    std::ofstream(text) << "ceci n'est pas une base\n";
    const auto foreign = files.path() / "autre.sqlite3";
    // The connection is a temporary, closed at the end of the statement, before any command reads
    // the file.
    SqliteConnection(foreign).execute("CREATE TABLE autre (x)");
    const auto newer = files.path() / "future.sqlite3";
    fs::copy_file(good, newer);
    // Marks a sound copy with a schema version above the server's own, so only the version can be
    // the reason for refusing it.
    SqliteConnection(newer).execute("PRAGMA user_version = 9999");
    // The root page of the clients' table overwritten: the file opens, integrity_check fails.
    const auto damaged = files.path() / "abimee.sqlite3";
    fs::copy_file(good, damaged);
    std::int64_t rootPage = 0;
    {
        // The block closes the connection before the file is changed by hand below.
        SqliteConnection connection(damaged);
        auto row = connection.prepare("SELECT rootpage FROM sqlite_schema WHERE name = 'clients'");
        ASSERT_TRUE(row.step());
        rootPage = row.int64(0);
    }
    {
        std::fstream bytes(damaged, std::ios::in | std::ios::out | std::ios::binary);
        // SQLite numbers its pages from 1, so with pages of 4096 bytes page 3 begins at (3 - 1) *
        // 4096 = 8192. Opening for both reading and writing keeps the rest of the file.
        bytes.seekp((rootPage - 1) * 4096);
        bytes << std::string(4096, '\x5a');
    }

    DataFolder empty;
    const std::string folder = data.path().string();
    struct Case
    {
        const char *what;
        std::vector<std::string> arguments;
        // A fragment expected in the error text; it shows that the command failed for this reason
        // and not for another.
        const char *says;
    };
    // Every restore here carries --force, so the data already in the folder is never what stops
    // it.
    const Case cases[] = {
        {"backup without a file", {"backup", "--data", folder}, "--to manque"},
        {"backup onto a folder",
         {"backup", "--data", folder, "--to", files.path().string()},
         "est un dossier"},
        {"backup onto the store itself",
         {"backup", "--data", folder, "--to", data.database().string()},
         "la base elle-même"},
        {"backup of a folder without data",
         {"backup", "--data", empty.path().string(), "--to", (files.path() / "x").string()},
         "aucune base"},
        {"backup into a missing folder",
         {"backup", "--data", folder, "--to", (files.path() / "absent" / "x").string()},
         "impossible de créer"},
        {"restore of the store onto itself",
         {"restore", "--force", "--data", folder, "--from", data.database().string()},
         "la base elle-même"},
        {"restore of a missing file",
         {"restore", "--force", "--data", folder, "--from", (files.path() / "absent").string()},
         "introuvable"},
        {"restore of a text",
         {"restore", "--force", "--data", folder, "--from", text.string()},
         "n'est pas lisible"},
        {"restore of another program's base",
         {"restore", "--force", "--data", folder, "--from", foreign.string()},
         "n'est pas une base de fiscadesk-server"},
        {"restore of a newer server's base",
         {"restore", "--force", "--data", folder, "--from", newer.string()},
         "plus récent"},
        {"restore of a damaged base",
         {"restore", "--force", "--data", folder, "--from", damaged.string()},
         "abimee.sqlite3 est endommagé"},
    };
    const auto before = namesIn(data.path());
    for (const auto &c : cases) {
        const auto result = runServerCommand(c.arguments);
        EXPECT_NE(result.exitCode, 0) << c.what;
        EXPECT_NE(result.err.find(c.says), std::string::npos) << c.what << ": " << result.err;
    }
    // Nothing was replaced, and nothing half-written left behind.
    EXPECT_EQ(namesIn(data.path()), before);
    // The names "x" and "absent" are missing from this set: a backup that failed created neither
    // its file nor the folder.
    EXPECT_EQ(namesIn(files.path()),
              (std::set<std::string>{"bonne.sqlite3", "texte.sqlite3", "autre.sqlite3",
                                     "future.sqlite3", "abimee.sqlite3"}));
    // The names alone would not show a changed store, so a login with the original account checks
    // that it still serves.
    ServerProcess server(data);
    auto client = server.client();
    EXPECT_NO_THROW(login(client, TwoCompanies::emailA, TwoCompanies::password));
}

TEST(BackupTest, ScheduledBackupsRotateAndFailuresAreTriedAgainWhileServing)
{
    if (onPostgres())
        GTEST_SKIP() << "the SQLite file's own";
    DataFolder data;
    TwoCompanies accounts(data);
    DataFolder backups;
    {
        // The period is short enough for several backups within the minute allowed below.
        ServerProcess server(data,
                             {"--backup-dir", backups.path().string(), "--backup-every", "0.0005",
                              "--backup-keep", "2"});
        // Three backups done with two kept means that the rotation has had to remove at least one.
        EXPECT_TRUE(waitUntil([&] { return occurrences(server.log(), " faite en ") >= 3; },
                              std::chrono::seconds(60)))
            << server.log();
        auto client = server.client();
        EXPECT_NO_THROW(login(client, TwoCompanies::emailA, TwoCompanies::password));
        // A backup under way at the stop is dropped whole.
        server.stop();
    }
    const auto names = namesIn(backups.path());
    // An ASSERT, because the restore below takes the last name and needs the set not to be empty.
    ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
    for (const auto &name : names)
        EXPECT_TRUE(name.starts_with("fiscadesk-") && name.ends_with("Z.sqlite3")) << name;
    DataFolder restored;
    // The last name in sorted order is restored, to show that a scheduled backup is as usable as
    // one made by the command.
    EXPECT_EQ(restore(backups.path() / *names.rbegin(), restored).exitCode, 0);

    // A folder that cannot be made: every period says so, and the service goes on.
    const auto blocker = backups.path() / "fichier";
    std::ofstream(blocker) << "x";
    ServerProcess server(
        data, {"--backup-dir", (blocker / "sauvegardes").string(), "--backup-every", "0.0005"});
    // Two failures, not one: the second shows that the schedule went on after the first.
    EXPECT_TRUE(waitUntil([&] { return occurrences(server.log(), "a échoué") >= 2; },
                          std::chrono::seconds(60)))
        << server.log();
    auto client = server.client();
    EXPECT_NO_THROW(login(client, TwoCompanies::emailA, TwoCompanies::password));
}

} // namespace
