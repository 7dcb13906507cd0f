// Refusals of the HTTP layer are JSON objects, and the server keeps answering after each.
#include "support/server_process.h"

#include <gtest/gtest.h>

namespace {

// Each case is sent with a token where the route needs one, so that the refusal comes from the
// fault under test and not from a missing login.
TEST(ProtocolTest, BadRequestsGetJsonErrorsAndTheServerKeepsAnswering)
{
    DataFolder data;
    TwoCompanies accounts(data);
    ServerProcess server(data);
    auto client = server.client();
    const auto token = login(client, TwoCompanies::emailA, TwoCompanies::password);
    // 1048577 spaces, one byte over 1 MiB. They are not valid JSON either, so a 413 rather than a
    // 400 shows that the size is judged before the content.
    const std::string oversized(1024 * 1024 + 1, ' ');

    struct Case
    {
        const char *what;
        // The lambdas hold references to the client, the token and the oversized body, and run
        // later in the loop, while these are still alive.
        std::function<httplib::Result()> send;
        int status;
    };
    const Case cases[] = {
        {"unknown route", [&] { return client.Get("/api/v1/nothing", bearer(token)); }, 404},
        {"unknown root", [&] { return client.Get("/", bearer(token)); }, 404},
        {"wrong method on a collection",
         [&] { return client.Delete("/api/v1/clients", bearer(token)); }, 405},
        {"wrong method on the login", [&] { return client.Get("/api/v1/login"); }, 405},
        {"malformed JSON",
         [&] {
             return client.Post("/api/v1/clients", bearer(token), "{\"name\":", "application/json");
         },
         400},
        {"JSON that is not an object",
         [&] { return client.Post("/api/v1/clients", bearer(token), "[1,2]", "application/json"); },
         400},
        {"malformed login",
         [&] { return client.Post("/api/v1/login", "not json", "application/json"); }, 400},
        {"body over 1 MiB",
         [&] {
             return client.Post("/api/v1/clients", bearer(token), oversized, "application/json");
         },
         413},
        {"oversized login",
         [&] { return client.Post("/api/v1/login", oversized, "application/json"); }, 413},
    };
    for (const auto &c : cases) {
        const auto result = c.send();
        // A result without a response cannot be dereferenced, so a dropped connection ends the
        // test here with the name of the case.
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(result->status, c.status) << c.what;
        const auto answer = body(result);
        ASSERT_TRUE(answer.is_object()) << c.what << ": " << result->body;
        EXPECT_TRUE(answer["error"].is_string()) << c.what;
        EXPECT_FALSE(answer["error"].get<std::string>().empty()) << c.what;
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json") << c.what;
        // Still answering.
        auto fresh = server.client();
        // Asked through a new client, so the check does not depend on the state in which the
        // refused request left the first connection.
        EXPECT_EQ(fresh.Get("/api/v1/clients", bearer(token))->status, 200) << c.what;
    }
}

TEST(ProtocolTest, ListensOnLoopbackAndPrintsOneLine)
{
    DataFolder data;
    ServerProcess server(data);
    // No address is given to the server, so this is its default; the port is the one it reports
    // for this run.
    EXPECT_EQ(server.listeningLine(),
              "Listening on http://127.0.0.1:" + std::to_string(server.port()));
    EXPECT_TRUE(server.banner().empty());
}

} // namespace
