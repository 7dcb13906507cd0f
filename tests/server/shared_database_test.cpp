// Two server processes on one PostgreSQL database keep every promise that one process keeps:
// idempotency, the credit-note guard, the login throttle, sessions, the demo account. Against
// PostgreSQL only (the tests run there when FISCADESK_TEST_POSTGRES is set).
#include "support/invoices.h"
#include "support/server_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace {

// The optionals put off construction until SetUp knows that there is a database URL, so a skipped
// run starts no server. Members are destroyed in reverse order of declaration, so both servers go
// before the folder they were started on.
class SharedDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!data.databaseUrl())
            GTEST_SKIP() << "several processes share a PostgreSQL database only";
        accounts.emplace(data);
        first.emplace(data);
        second.emplace(data);
    }

    DataFolder data;
    std::optional<TwoCompanies> accounts;
    std::optional<ServerProcess> first;
    std::optional<ServerProcess> second;
};

// Runs each task on a thread of its own, all at once, and waits for them.
void together(const std::vector<std::function<void()>> &tasks)
{
    // All threads are started before the first join, so the tasks overlap. An exception leaving a
    // task would end the whole test program, so tasks store their results and the caller checks
    // them after the join.
    std::vector<std::thread> threads;
    for (const auto &task : tasks)
        threads.emplace_back(task);
    for (auto &thread : threads)
        thread.join();
}

// This function hides the sale() of the support header inside the namespace, hence the `::` below.
// The quantity is 1.0, so the amount is also price times quantity.
Json sale(long long amount, const char *type = "FV")
{
    auto envelope = ::sale(TwoCompanies::ifuA, {article("Ciment", amount, 1.0, "A")});
    envelope["type"] = type;
    return envelope;
}

TEST_F(SharedDatabaseTest, EveryPromiseHoldsAcrossTwoProcesses)
{
    ServerProcess *servers[] = {&*first, &*second};
    const auto client = [&](int i) { return servers[i % 2]->client(); };

    struct Case
    {
        const char *what;
        std::function<void()> check;
    };
    // The cases share one database and depend on this order: the first counts company A's invoices
    // and needs to find no others, the fourth changes A's password, and the fifth locks out B's
    // login.
    const Case cases[] = {
        {"the same key on both at once: one invoice, the same answer on both",
         [&] {
             auto c0 = client(0);
             auto c1 = client(1);
             const auto token = login(c0, TwoCompanies::emailA, TwoCompanies::password);
             std::optional<httplib::Result> answers[2];
             // Each thread fills its own slot, so no lock is needed. The requests go to separate
             // processes, where a lock in one server's memory could not put them in order.
             together({[&] { answers[0] = submitInvoice(c0, token, "same-key", sale(1000)); },
                       [&] { answers[1] = submitInvoice(c1, token, "same-key", sale(1000)); }});
             // An ASSERT returns from the lambda only: the case ends, and the loop goes on with
             // the next.
             ASSERT_EQ((*answers[0])->status, 202) << (*answers[0])->body;
             ASSERT_EQ((*answers[1])->status, 202) << (*answers[1])->body;
             EXPECT_EQ(body(*answers[0])["id"], body(*answers[1])["id"]);
             EXPECT_EQ(body(*answers[0])["dgiUid"], body(*answers[1])["dgiUid"]);
             // A key is bound to the content first sent with it: 2000 in place of 1000 is refused
             // by both servers, whichever of them took the invoice.
             EXPECT_EQ(submitInvoice(c1, token, "same-key", sale(2000))->status, 409);
             EXPECT_EQ(submitInvoice(c0, token, "same-key", sale(2000))->status, 409);
             const auto listing = body(c1.Get("/api/v1/invoices", bearer(token)));
             EXPECT_EQ(listing["pagination"]["total"], 1);
         }},
        {"ten credit notes over both: exactly those that fit pass",
         [&] {
             auto c0 = client(0);
             const auto token = login(c0, TwoCompanies::emailA, TwoCompanies::password);
             const auto submitted = body(submitInvoice(c0, token, "original", sale(10000)));
             const auto confirmed =
                 body(confirmInvoice(c0, token, submitted["id"], submitted["dgiTotal"]));
             ASSERT_EQ(confirmed["status"], "confirmed");
             auto note = sale(3000, "FA");
             note["reference"] = confirmed["dgiResponses"]["confirmation"]["codeMECeFDGI"];
             // Sized before the threads start: each writes its own element, and nothing moves the
             // storage meanwhile.
             std::vector<int> statuses(10);
             std::vector<std::function<void()>> tasks;
             for (int i = 0; i < 10; ++i)
                 tasks.push_back([&, i] {
                     // `i` is copied since the loop is over when the task runs. The keys differ,
                     // so that the ten count as ten notes and not as repeats of one.
                     auto through = client(i);
                     statuses[static_cast<std::size_t>(i)] =
                         submitInvoice(through, token, "note-" + std::to_string(i), note)->status;
                 });
             together(tasks);
             // Three notes of 3000 take 9000 of the 10000; a fourth would make 12000, so the other
             // 7 are refused, in whatever order they arrive.
             EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 202), 3);
             EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 422), 7);
         }},
        {"a client added on one is found at once on the other",
         [&] {
             auto c0 = client(0);
             auto c1 = client(1);
             const auto token = login(c0, TwoCompanies::emailB, TwoCompanies::password);
             const Json fields = {{"name", "Société Éléphant"},
                                  {"ifu", "3201234567891"},
                                  {"contact", "97000000"},
                                  {"address", "Cotonou"}};
             const auto added =
                 body(c0.Post("/api/v1/clients", bearer(token), fields.dump(), "application/json"));
             // The search has neither the accents nor the capitals of the stored name, and still
             // has to find it.
             const auto found = body(c1.Get("/api/v1/clients?q=elephant", bearer(token)));
             ASSERT_EQ(found["data"].size(), 1u) << found.dump();
             EXPECT_EQ(found["data"][0]["id"], added["id"]);
             c0.Delete("/api/v1/clients/" + added["id"].dump(), bearer(token));
             EXPECT_TRUE(body(c1.Get("/api/v1/clients?q=elephant", bearer(token)))["data"].empty());
         }},
        {"a token of one works on the other; a new password ends it on both",
         [&] {
             auto c0 = client(0);
             auto c1 = client(1);
             const auto token = login(c0, TwoCompanies::emailA, TwoCompanies::password);
             EXPECT_EQ(c1.Get("/api/v1/clients", bearer(token))->status, 200);
             // The reset runs in a third process, so neither server learns of it by a request of
             // its own; both have to find the token ended through the database.
             const auto reset =
                 runServerCommand(data.command("set-password",
                                               {"--email", TwoCompanies::emailA,
                                                "--insecure-fast-hashing-for-tests"}),
                                  "autre mot de passe\n");
             ASSERT_EQ(reset.exitCode, 0) << reset.err;
             EXPECT_EQ(c0.Get("/api/v1/clients", bearer(token))->status, 401);
             EXPECT_EQ(c1.Get("/api/v1/clients", bearer(token))->status, 401);
         }},
        {"failed logins counted over both; both answer 429 with Retry-After",
         [&] {
             const Json wrong = {{"email", TwoCompanies::emailB}, {"password", "faux"}};
             // The five failures alternate, three on the first server and two on the second, so a
             // count kept by each process alone would fall short of five on both.
             for (int i = 0; i < 5; ++i)
                 EXPECT_EQ(
                     client(i).Post("/api/v1/login", wrong.dump(), "application/json")->status,
                     401);
             for (int i = 0; i < 2; ++i) {
                 const auto locked =
                     client(i).Post("/api/v1/login", wrong.dump(), "application/json");
                 ASSERT_EQ(locked->status, 429);
                 EXPECT_GT(std::stoi(locked->get_header_value("Retry-After")), 0);
             }
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.check();
    }
}

TEST(SharedDatabaseDemoTest, TwoDemoStartsAtOnceMakeOneCompany)
{
    DataFolder data;
    if (!data.databaseUrl())
        GTEST_SKIP() << "several processes share a PostgreSQL database only";
    std::optional<ServerProcess> servers[2];
    together({[&] { servers[0].emplace(data, std::vector<std::string>{"--demo"}); },
              [&] { servers[1].emplace(data, std::vector<std::string>{"--demo"}); }});
    ASSERT_EQ(servers[0]->banner(), servers[1]->banner());
    for (auto &server : servers) {
        auto client = server->client();
        // The first server's password is tried on both: had each start made its own, one login
        // would fail. The substr cuts off the label, 15 characters.
        const auto password = servers[0]->banner()[1].substr(std::string("Demo password: ").size());
        EXPECT_NO_THROW(login(client, "demo@fiscadesk.example", password));
    }
    EXPECT_NE(
        runServerCommand(data.command("add-company", {"--name", "Autre", "--ifu", "3201234567890"}))
            .exitCode,
        0)
        << "the demo company exists once";
}

} // namespace
