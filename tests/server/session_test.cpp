// Bearer tokens: required on every endpoint but the login, expiring, and ended by a new password.
#include "support/server_process.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

struct Endpoint
{
    const char *method;
    const char *path;
};

// An endpoint is covered by the token test only through a row here. The login is left out, as it
// is where a token comes from.
constexpr Endpoint protectedEndpoints[] = {
    {"GET", "/api/v1/clients"},
    {"POST", "/api/v1/clients"},
    {"PUT", "/api/v1/clients/1"},
    {"DELETE", "/api/v1/clients/1"},
    {"GET", "/api/v1/invoices"},
    {"POST", "/api/v1/invoices"},
    {"POST", "/api/v1/invoices/1/confirm"},
    {"POST", "/api/v1/invoices/1/cancel"},
};

httplib::Result send(httplib::Client &client, const Endpoint &endpoint,
                     const httplib::Headers &headers)
{
    const std::string method = endpoint.method;
    // One body serves both POST and PUT. It is a valid client but not a valid invoice, which does
    // not matter where only the token is judged.
    const std::string json = R"({"name":"X"})";
    if (method == "GET")
        return client.Get(endpoint.path, headers);
    if (method == "POST")
        return client.Post(endpoint.path, headers, json, "application/json");
    if (method == "PUT")
        return client.Put(endpoint.path, headers, json, "application/json");
    // Any method other than the three above is sent as DELETE.
    return client.Delete(endpoint.path, headers);
}

TEST(SessionTest, EveryEndpointRefusesMissingOrUnknownTokens)
{
    DataFolder data;
    TwoCompanies accounts(data);
    ServerProcess server(data);
    auto client = server.client();
    const auto token = login(client, TwoCompanies::emailA, TwoCompanies::password);
    // Built around a token that really works, so each entry differs from a good header in one
    // respect: no header, no token, one character too many, the right length with other
    // characters, another scheme, and no scheme.
    const httplib::Headers refused[] = {
        {},
        {{"Authorization", "Bearer "}},
        {{"Authorization", "Bearer " + token + "x"}},
        {{"Authorization", "Bearer " + std::string(token.size(), 'A')}},
        {{"Authorization", "Basic " + token}},
        {{"Authorization", token}},
    };
    for (const auto &endpoint : protectedEndpoints) {
        for (const auto &headers : refused) {
            const auto result = send(client, endpoint, headers);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, 401) << endpoint.method << ' ' << endpoint.path;
            EXPECT_TRUE(body(result)["error"].is_string())
                << endpoint.method << ' ' << endpoint.path;
            EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
        }
        // Only the 401 is excluded: with a good token the answer may still be an error, as client
        // 1 or invoice 1 need not exist.
        EXPECT_NE(send(client, endpoint, bearer(token))->status, 401)
            << endpoint.method << ' ' << endpoint.path;
    }
}

TEST(SessionTest, TokenStopsWorkingWhenItExpires)
{
    DataFolder data;
    TwoCompanies accounts(data);
    // Long enough for the first request to pass, short enough to wait for.
    ServerProcess server(data, {"--token-ttl", "3"});
    auto client = server.client();
    const auto token = login(client, TwoCompanies::emailA, TwoCompanies::password);
    int status = client.Get("/api/v1/clients", bearer(token))->status;
    EXPECT_EQ(status, 200);
    // A token lives three seconds here: wait, with a bound, for the server to refuse it.
    waitUntil(
        [&] {
            // The wait keeps using the token, so the test also fails if use prolongs its life.
            status = client.Get("/api/v1/clients", bearer(token))->status;
            return status != 200;
        },
        std::chrono::seconds(15));
    // The wait ends on any status but 200, so the refusal itself is checked here.
    EXPECT_EQ(status, 401);
    // A new login works again.
    const auto fresh = login(client, TwoCompanies::emailA, TwoCompanies::password);
    EXPECT_EQ(client.Get("/api/v1/clients", bearer(fresh))->status, 200);
}

TEST(SessionTest, SetPasswordWhileServingEndsThatUsersSessionsOnly)
{
    DataFolder data;
    TwoCompanies accounts(data);
    ServerProcess server(data);
    auto client = server.client();
    // Two logins of the same user, since a new password must end all of that user's sessions and
    // not just the latest.
    const std::string sessionsOfA[] = {login(client, TwoCompanies::emailA, TwoCompanies::password),
                                       login(client, TwoCompanies::emailA, TwoCompanies::password)};
    const auto sessionOfB = login(client, TwoCompanies::emailB, TwoCompanies::password);
    for (const auto &token : sessionsOfA)
        ASSERT_EQ(client.Get("/api/v1/clients", bearer(token))->status, 200);

    // A separate process changes the password in the data folder while the server runs, so the
    // server has to take notice without a restart.
    const auto reset = runServerCommand(
        data.command("set-password",
                     {"--email", TwoCompanies::emailA, "--insecure-fast-hashing-for-tests"}),
        "un nouveau mot de passe\n");
    ASSERT_EQ(reset.exitCode, 0) << reset.err;

    for (const auto &token : sessionsOfA) {
        const auto refused = client.Get("/api/v1/clients", bearer(token));
        EXPECT_EQ(refused->status, 401);
        EXPECT_TRUE(body(refused)["error"].is_string());
    }
    // The other user's token, issued before the change, must still work.
    EXPECT_EQ(client.Get("/api/v1/clients", bearer(sessionOfB))->status, 200);
    // The helper throws when a login is refused, which is how the old password shows that it no
    // longer works.
    EXPECT_ANY_THROW(login(client, TwoCompanies::emailA, TwoCompanies::password));
    const auto fresh = login(client, TwoCompanies::emailA, "un nouveau mot de passe");
    EXPECT_EQ(client.Get("/api/v1/clients", bearer(fresh))->status, 200);
}

} // namespace
