// What was acknowledged stays stored: across a restart and across a crash mid-burst.
#include "support/acknowledged_writes.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(DurabilityTest, DataSurvivesARestart)
{
    DataFolder data;
    TwoCompanies accounts(data);
    {
        ServerProcess server(data);
        auto client = server.client();
        const auto token = login(client, TwoCompanies::emailA, TwoCompanies::password);
        ASSERT_EQ(
            client
                .Post("/api/v1/clients", bearer(token), R"({"name":"Durable"})", "application/json")
                ->status,
            201);
        server.stop();
    }
    ServerProcess again(data);
    EXPECT_EQ(holdingsOf(again).clients, std::set<std::string>{"Durable"});
}

TEST(DurabilityTest, KillDuringBurstLosesNoAcknowledgedWrite)
{
    DataFolder data;
    TwoCompanies accounts(data);
    Holdings acknowledged;
    {
        ServerProcess server(data);
        AcknowledgedWrites writes(server, false);
        // Kill in the middle of the burst, once a fair number of writes were answered.
        waitUntil([&] { return writes.count() >= 200; }, std::chrono::seconds(60));
        server.kill();
        acknowledged = writes.stop();
    }
    ASSERT_GE(acknowledged.clients.size(), 200u);
    ServerProcess again(data);
    const auto stored = holdingsOf(again).clients;
    for (const auto &name : acknowledged.clients)
        EXPECT_TRUE(stored.count(name)) << name << " was lost";
}

} // namespace
