// Faults of a server on PostgreSQL: one of two processes on one database dies under load while
// the other keeps answering; the database restarts under load, the server answering 503 while it
// is away and serving again by itself when it is back. Nothing acknowledged is lost. Against
// PostgreSQL only (the tests run there when FISCADESK_TEST_POSTGRES is set).
#include "private_postgres.h"
#include "support/acknowledged_writes.h"
#include "wait_until.h"

#include <gtest/gtest.h>

namespace {

Holdings together(const Holdings &a, const Holdings &b)
{
    Holdings both = a;
    both.invoices.insert(b.invoices.begin(), b.invoices.end());
    both.clients.insert(b.clients.begin(), b.clients.end());
    return both;
}

TEST(DatabaseFaultsTest, AProcessKilledUnderLoadLosesNothingAndTheOtherKeepsAnswering)
{
    if (!onPostgres())
        GTEST_SKIP() << "several processes share a PostgreSQL database only";
    DataFolder data;
    TwoCompanies accounts(data);
    ServerProcess killed(data);
    ServerProcess survivor(data);
    AcknowledgedWrites onKilled(killed, true, 4, "k");
    AcknowledgedWrites onSurvivor(survivor, true, 4, "s");
    ASSERT_TRUE(waitUntil([&] { return onKilled.count() >= 100 && onSurvivor.count() >= 100; },
                          std::chrono::seconds(60)));
    killed.kill();
    const auto beforeKill = onKilled.stop();
    const int answered = onSurvivor.count();
    EXPECT_TRUE(
        waitUntil([&] { return onSurvivor.count() >= answered + 100; }, std::chrono::seconds(30)))
        << "the other process stopped answering";
    const auto acknowledged = together(beforeKill, onSurvivor.stop());
    EXPECT_TRUE(holdsAll(holdingsOf(survivor), acknowledged));
    // A process started afterwards sees the same.
    ServerProcess again(data);
    EXPECT_TRUE(holdsAll(holdingsOf(again), acknowledged));
}

TEST(DatabaseFaultsTest, ADatabaseRestartedUnderLoadGives503sThenServiceWithNothingLost)
{
    // A cluster of its own, since it is stopped: the tests' shared one serves the others.
    if (!onPostgres())
        GTEST_SKIP() << "the database is the server's own file on SQLite";
    PrivatePostgres cluster;
    DataFolder data(cluster.folder());
    TwoCompanies accounts(data);
    ServerProcess server(data);
    auto client = server.client();
    const auto token = login(client, TwoCompanies::emailA, TwoCompanies::password);
    AcknowledgedWrites writes(server, true);
    ASSERT_TRUE(waitUntil([&] { return writes.count() >= 100; }, std::chrono::seconds(60)));

    cluster.stop();
    const auto away = client.Get("/api/v1/clients", bearer(token));
    ASSERT_TRUE(away);
    EXPECT_EQ(away->status, 503) << away->body;
    EXPECT_GT(std::stoi(away->get_header_value("Retry-After")), 0);
    EXPECT_NE(body(away)["error"].get<std::string>().find("indisponible"), std::string::npos);

    cluster.start();
    const int beforeRestart = writes.count();
    EXPECT_TRUE(
        waitUntil([&] { return writes.count() >= beforeRestart + 100; }, std::chrono::seconds(60)))
        << "the server did not serve again";
    EXPECT_EQ(client.Get("/api/v1/clients", bearer(token))->status, 200);
    const auto acknowledged = writes.stop();
    EXPECT_TRUE(holdsAll(holdingsOf(server), acknowledged));
}

} // namespace
