// Login: accepted, refused, slowed down; what the log may and may not show.
#include "support/server_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <thread>
#include <vector>

namespace {

// Posts credentials to the login endpoint and checks the answers: a token with the user's record,
// a refusal, or a lock after too many failures. The tests send their attempts through postLogin,
// which returns the raw result so that refusals can be examined, and use login() where a
// successful sign-in is merely needed. Failures are counted by the server per address, so the
// number and order of attempts within a test matter. The parallel test sets up its own company and
// user, and the last test reads the server's log once it has stopped.
httplib::Result postLogin(httplib::Client &client, const Json &credentials)
{
    return client.Post("/api/v1/login", credentials.dump(), "application/json");
}

// Each test gets a server and accounts of its own, so failures counted in one test cannot lock an
// account in another.
class LoginTest : public ::testing::Test
{
protected:
    DataFolder data;
    TwoCompanies accounts{data};
    ServerProcess server{data};
    httplib::Client client = server.client();
};

TEST_F(LoginTest, AcceptedLoginGivesTokenAndUserRecord)
{
    // The address is matched without regard to case or surrounding spaces.
    const auto result =
        postLogin(client, {{"email", "  Alice@A.example "}, {"password", TwoCompanies::password}});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200);
    const auto answer = body(result);
    const auto &token = answer["token"].get_ref<const std::string &>();
    // Each base64 character carries 6 bits, so 256 bits need 43 of them: 42 would hold only 252.
    EXPECT_GE(token.size(), 43u); // 256 bits in base64
    // The whole object is compared, so a field added to the answer by mistake, such as a password
    // hash, fails here. The address comes back trimmed and in lower case, not as it was typed.
    EXPECT_EQ(
        answer["user"],
        (Json{{"fullName", "Alice Adjovi"},
              {"email", "alice@a.example"},
              {"company",
               {{"name", "Société A"}, {"ifu", TwoCompanies::ifuA}, {"environment", "test"}}}}));
    EXPECT_EQ(client.Get("/api/v1/clients", bearer(token))->status, 200);
    // Two logins give two different tokens.
    EXPECT_NE(login(client, TwoCompanies::emailA, TwoCompanies::password), token);
}

TEST_F(LoginTest, RefusalsAreFrenchJsonErrors)
{
    struct Case
    {
        const char *what;
        Json credentials;
        int status;
    };
    // No address fails more than once with a 401 here, well under the five failures that lock an
    // account, so no case is answered 429 because of an earlier one.
    const Case cases[] = {
        {"wrong password", {{"email", TwoCompanies::emailA}, {"password", "nope"}}, 401},
        {"unknown address", {{"email", "nobody@a.example"}, {"password", "x"}}, 401},
        {"password of another user's account",
         {{"email", TwoCompanies::emailB}, {"password", "nope"}},
         401},
        {"missing password", {{"email", TwoCompanies::emailA}}, 422},
        {"password not text", {{"email", TwoCompanies::emailA}, {"password", 12}}, 422},
        {"empty object", Json::object(), 422},
    };
    for (const auto &c : cases) {
        const auto result = postLogin(client, c.credentials);
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(result->status, c.status) << c.what;
        const auto error = body(result)["error"];
        // A wrong password and an unknown address get the same text, so the answer does not tell
        // which addresses have an account. A 401 carries its error as plain text, a 422 as an
        // object with a message and details.
        if (c.status == 401) {
            EXPECT_EQ(error, "Adresse e-mail ou mot de passe incorrect.") << c.what;
        } else {
            EXPECT_TRUE(error["message"].is_string()) << c.what;
            EXPECT_FALSE(error["details"].empty()) << c.what;
        }
        EXPECT_EQ(body(result).count("token"), 0u) << c.what;
    }
}

TEST_F(LoginTest, RepeatedFailuresLockTheAccountOnly)
{
    const Json wrong = {{"email", TwoCompanies::emailA}, {"password", "guess"}};
    // These five failures are all answered 401; the lock shows from the sixth attempt on.
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_EQ(postLogin(client, wrong)->status, 401);

    // Locked now: even the right password is refused, with a delay to wait.
    const auto locked =
        postLogin(client, {{"email", TwoCompanies::emailA}, {"password", TwoCompanies::password}});
    ASSERT_EQ(locked->status, 429);
    EXPECT_TRUE(body(locked)["error"].is_string());
    // std::stoi throws if the header is missing or is not a number, which fails the test as well.
    EXPECT_GT(std::stoi(locked->get_header_value("Retry-After")), 0);
    EXPECT_EQ(postLogin(client, wrong)->status, 429);

    // Another account is not affected.
    EXPECT_NO_THROW(login(client, TwoCompanies::emailB, TwoCompanies::password));
}

TEST(LoginThrottleTest, ParallelWrongGuessesNeverGetPastTheLimit)
{
    DataFolder data;
    data.addCompany("Société A", TwoCompanies::ifuA);
    constexpr const char *email = "lente@a.example";
    constexpr const char *password = "le bon mot de passe";
    // Added at the real hashing cost: a check takes long enough that every guess below arrives
    // while the first ones are still being checked.
    const auto added = runServerCommand(
        data.command("add-user",
                     {"--email", email, "--full-name", "Lente", "--company", TwoCompanies::ifuA}),
        std::string(password) + "\n");
    ASSERT_EQ(added.exitCode, 0) << added.err;
    ServerProcess server(data);

    constexpr int guesses = 20;
    constexpr int allowedFailures = 5;
    // The second address has no account. It must be slowed down in just the same way, or the
    // difference would reveal which addresses exist.
    for (const char *address : {email, "personne@a.example"}) {
        // Holds each thread until all twenty have their client ready, so the guesses leave
        // together and not one by one as the threads start.
        std::latch ready(guesses);
        std::vector<int> statuses(guesses, 0);
        std::vector<std::thread> guessers;
        for (int i = 0; i < guesses; ++i) {
            // i is captured by value because the loop goes on changing it while the thread runs.
            // The rest is captured by reference and stays alive until the joins below.
            guessers.emplace_back([&, i] {
                auto client = server.client();
                ready.arrive_and_wait();
                const auto result = postLogin(
                    client, {{"email", address}, {"password", "essai " + std::to_string(i)}});
                // Each thread writes only its own element, so no lock is needed. A request without
                // an answer leaves 0, which neither count below includes.
                statuses[i] = result ? result->status : 0;
            });
        }
        for (auto &guesser : guessers)
            guesser.join();
        // Exactly 5 of the 20 may be checked and fail, and the other 15 must be turned away. If
        // failures were counted only after the slow password check, guesses arriving meanwhile
        // would slip through and give more than five 401s.
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), allowedFailures) << address;
        EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), guesses - allowedFailures)
            << address;
    }

    // The right password is refused as well until the lock runs out.
    auto client = server.client();
    const auto locked = postLogin(client, {{"email", email}, {"password", password}});
    ASSERT_EQ(locked->status, 429);
    EXPECT_TRUE(body(locked)["error"].is_string());
    EXPECT_GT(std::stoi(locked->get_header_value("Retry-After")), 0);
}

TEST_F(LoginTest, LogHasOneLinePerRequestWithoutSecrets)
{
    const auto token = login(client, TwoCompanies::emailA, TwoCompanies::password);
    client.Get("/api/v1/clients?q=secret-query", bearer(token));
    postLogin(client, {{"email", TwoCompanies::emailA}, {"password", "wrong-secret"}});
    // The log is read only after the server has stopped, so that the lines of the last requests
    // are in it.
    server.stop();
    const auto log = server.log();
    EXPECT_NE(log.find("POST /api/v1/login 200"), std::string::npos) << log;
    // The status follows the path directly, so this matches only if the query string was left out
    // of the line.
    EXPECT_NE(log.find("GET /api/v1/clients 200"), std::string::npos) << log;
    EXPECT_NE(log.find("POST /api/v1/login 401"), std::string::npos) << log;
    for (const std::string &secret :
         {std::string(TwoCompanies::password), std::string("wrong-secret"), token,
          std::string("secret-query")})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

} // namespace
