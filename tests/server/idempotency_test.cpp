// One Idempotency-Key, one submission to the authority.
#include "support/invoices.h"
#include "support/relay_setup.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace {

// Submits invoices under repeated keys and counts what reaches the simulated authority, what is
// answered and what is stored. The first test goes from a repeat in sequence to a conflict and
// then to a burst of threads, and its submission counts build on each other, so the order of its
// parts matters. The second uses one key for two companies on a server of its own.
TEST(IdempotencyTest, ReplayConflictAndConcurrentRepeats)
{
    RelaySetup relay;
    auto client = relay.server->client();
    const auto envelope = sale(RelaySetup::ifu, {article("Farine", 700, 4.0, "A")});

    const auto first = submitInvoice(client, relay.token, "same-key", envelope);
    ASSERT_EQ(first->status, 202);
    // The same body again, even with its members in another order: the stored answer.
    Json reordered = Json::object();
    // These must be all the members of the envelope: one left out would make another body and so a
    // conflict.
    for (const char *key : {"payment", "items", "operator", "ifu", "type"})
        reordered[key] = envelope[key];
    const auto replay = submitInvoice(client, relay.token, "same-key", reordered);
    EXPECT_EQ(replay->status, 202);
    EXPECT_EQ(replay->body, first->body);
    // Another body under the same key: conflict.
    auto other = envelope;
    // One unit more than the 700 of the first body is enough to make it another request.
    other["items"][0]["price"] = 701;
    const auto conflict = submitInvoice(client, relay.token, "same-key", other);
    EXPECT_EQ(conflict->status, 409);
    EXPECT_TRUE(body(conflict)["error"].is_string());
    // Still one: neither the replay nor the conflict was passed on.
    EXPECT_EQ(relay.simulatorSubmissions(), 1);

    // 20 concurrent requests with one new key: one submission, one answer for all.
    std::vector<std::string> answers;
    std::mutex mutex;
    std::vector<std::thread> senders;
    for (int i = 0; i < 20; ++i) {
        senders.emplace_back([&] {
            // A client per thread, so the requests travel on separate connections and can overlap.
            auto own = relay.server->client();
            const auto result = submitInvoice(own, relay.token, "burst-key", envelope);
            // Guards `answers`, which all the threads append to.
            std::lock_guard lock(mutex);
            // A request without an answer is recorded as text, so it shows up as a difference
            // below.
            answers.push_back(result ? std::to_string(result->status) + result->body
                                     : "no answer: " + httplib::to_string(result.error()));
        });
    }
    for (auto &sender : senders)
        sender.join();
    for (const auto &answer : answers)
        EXPECT_EQ(answer, answers.front());
    // Needed besides the comparison, which would also hold if all 20 had failed alike.
    EXPECT_EQ(answers.front().substr(0, 3), "202");
    // One from the first part and one for the whole burst.
    EXPECT_EQ(relay.simulatorSubmissions(), 2);
    EXPECT_EQ(body(client.Get("/api/v1/invoices", bearer(relay.token)))["pagination"]["total"], 2);
}

TEST(IdempotencyTest, KeysBelongToOneCompany)
{
    DataFolder data;
    TwoCompanies accounts(data);
    ServerProcess server(data);
    auto client = server.client();
    const auto tokenA = login(client, TwoCompanies::emailA, TwoCompanies::password);
    const auto tokenB = login(client, TwoCompanies::emailB, TwoCompanies::password);
    const auto a = body(submitInvoice(client, tokenA, "shared",
                                      sale(TwoCompanies::ifuA, {article("A", 100, 1.0, "A")})));
    const auto b = body(submitInvoice(client, tokenB, "shared",
                                      sale(TwoCompanies::ifuB, {article("B", 200, 1.0, "A")})));
    EXPECT_EQ(a["status"], "awaiting_confirmation");
    EXPECT_EQ(b["status"], "awaiting_confirmation");
    // Had the key been shared between companies, the second request would have met the first one's
    // record.
    EXPECT_NE(a["id"], b["id"]);
    EXPECT_EQ(b["ifu"], TwoCompanies::ifuB);
}

} // namespace
