// What was acknowledged stays stored: across a restart and across a crash mid-burst.
#include "support/server_process.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace {

std::set<std::string> clientNames(const ServerProcess &server)
{
    auto client = server.client();
    const auto token = login(client, TwoCompanies::emailA, TwoCompanies::password);
    std::set<std::string> names;
    const auto result = client.Get("/api/v1/clients", bearer(token));
    EXPECT_EQ(result->status, 200) << result->body;
    const auto answer = body(result);
    for (const auto &record : answer["data"])
        names.insert(record["name"].get<std::string>());
    return names;
}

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
    EXPECT_EQ(clientNames(again), std::set<std::string>{"Durable"});
}

TEST(DurabilityTest, KillDuringBurstLosesNoAcknowledgedWrite)
{
    DataFolder data;
    TwoCompanies accounts(data);
    std::set<std::string> acknowledged;
    {
        ServerProcess server(data);
        auto probe = server.client();
        const auto token = login(probe, TwoCompanies::emailA, TwoCompanies::password);
        std::mutex mutex;
        std::atomic<int> count{0};
        std::atomic<bool> stop{false};
        std::vector<std::thread> writers;
        for (int w = 0; w < 4; ++w) {
            writers.emplace_back([&, w] {
                auto client = server.client();
                for (int i = 0; !stop; ++i) {
                    const std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
                    const auto result =
                        client.Post("/api/v1/clients", bearer(token), Json{{"name", name}}.dump(),
                                    "application/json");
                    if (!result)
                        return; // the server is gone
                    if (result->status == 201) {
                        std::lock_guard lock(mutex);
                        acknowledged.insert(name);
                        ++count;
                    }
                }
            });
        }
        // Kill in the middle of the burst, once a fair number of writes were answered.
        waitUntil([&] { return count >= 200; }, std::chrono::seconds(60));
        server.kill();
        stop = true;
        for (auto &writer : writers)
            writer.join();
    }
    ASSERT_GE(acknowledged.size(), 200u);
    ServerProcess again(data);
    const auto stored = clientNames(again);
    for (const auto &name : acknowledged)
        EXPECT_TRUE(stored.count(name)) << name << " was lost";
}

} // namespace
