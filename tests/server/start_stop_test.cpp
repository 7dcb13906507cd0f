// Starting and stopping: the durable setting, and a stop that works from the first line on.
#include "support/seed.h"
#include "support/server_process.h"

#include <gtest/gtest.h>

namespace {

TEST(StartStopTest, WritesAreSyncedUnlessSyncNormalIsAsked)
{
    if (onPostgres())
        GTEST_SKIP() << "how far a commit goes is the database's setting on PostgreSQL";
    struct Case
    {
        std::vector<std::string> arguments;
        const char *setting;
    };
    const Case cases[] = {
        {{}, "synchronous=FULL"},
        {{"--sync", "full"}, "synchronous=FULL"},
        {{"--sync", "normal"}, "synchronous=NORMAL"},
    };
    for (const auto &c : cases) {
        DataFolder data;
        ServerProcess server(data, c.arguments);
        EXPECT_NE(server.log().find(c.setting), std::string::npos) << server.log();
    }
}

TEST(StartStopTest, EveryQuickStartAndStopStops)
{
    DataFolder data;
    TwoCompanies accounts(data);
    seedInvoices(data, TwoCompanies::ifuA, std::vector<std::string>(200, "awaiting_confirmation"));
    for (int cycle = 0; cycle < 40; ++cycle) {
        ServerProcess server(data, {"--demo"});
        // At once after the Listening line: a stop must not be lost while serving begins.
        ASSERT_TRUE(server.stopWithin(std::chrono::seconds(20))) << "cycle " << cycle;
    }
}

} // namespace
