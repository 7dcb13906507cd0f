// The relay against an authority that misbehaves: server errors, answers that drip in, hang or
// reset after the request was read. Only the authority's own refusal is a refusal; anything
// else leaves the outcome unknown until a new request or the background check settles it, and
// no call outlasts its deadline.
#include "support/invoices.h"
#include "support/relay_setup.h"
#include "support/scripted_authority.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <thread>

namespace {

using Behaviour = ScriptedAuthority::Behaviour;

// The invoicing server relaying the company "Relais" to a scripted authority.
struct ScriptedRelay
{
    // The order matters: the authority must have its port before the company's URL can be built,
    // and the company must be in the data folder before the server opens it. The token comes last
    // because the login needs a running server.
    explicit ScriptedRelay(std::vector<std::string> serverArguments)
    {
        RelaySetup::addRelayCompany(data, "http://127.0.0.1:" + std::to_string(authority.port()));
        server = std::make_unique<ServerProcess>(data, std::move(serverArguments));
        auto client = server->client();
        token = login(client, RelaySetup::email, RelaySetup::password);
    }

    // Sends the same sale each time, two articles at 1180; callers tell their submissions apart by
    // giving each its own key.
    httplib::Result submit(httplib::Client &client, const std::string &key)
    {
        return submitInvoice(client, token, key,
                             sale(RelaySetup::ifu, {article("Savon", 1180, 2.0, "B")}));
    }

    // Looks through a single page of 100 invoices, enough for the 24 that the largest test here
    // submits. An invoice that is not listed gives a JSON null, which equals no status text, so a
    // caller that polls goes on waiting.
    Json statusOf(httplib::Client &client, const Json &id)
    {
        const auto listed = body(client.Get("/api/v1/invoices?perPage=100", bearer(token)));
        for (const auto &record : listed["data"])
            if (record["id"] == id)
                return record["status"];
        return nullptr;
    }

    // Members are destroyed in reverse order: the server goes first, then the data folder it uses,
    // then the authority it calls. The server is a pointer because it can only be made once the
    // other two are ready.
    ScriptedAuthority authority;
    DataFolder data;
    std::unique_ptr<ServerProcess> server;
    std::string token;
};

// Crosses three operations with eight faults, 24 calls in all. Each call is checked for its
// duration, its status and its HTTP code; the 16 invoices left uncertain by a confirmation or a
// cancellation are then followed until the background check settles them.
TEST(AuthorityFaultsTest, AnswersWithoutAVerdictLeaveTheOutcomeUnknownUntilSettled)
{
    // The server receives this value as its timeout for the authority; with the margin, a call
    // must end in less than 5000 ms.
    const auto deadline = std::chrono::milliseconds(1000);
    // Room for a loaded machine; a dripping answer would take tens of seconds.
    const auto margin = std::chrono::milliseconds(4000);
    ScriptedRelay relay(
        {"--authority-timeout-ms", std::to_string(deadline.count()), "--settle-interval", "1"});
    auto client = relay.server->client();
    const auto html = [](int status) {
        return ScriptedAuthority::Script{Behaviour::answer, status, "text/html",
                                         "<html><body>Erreur " + std::to_string(status)
                                             + "</body></html>"};
    };
    struct Fault
    {
        const char *what;
        ScriptedAuthority::Script script;
        // Selects both the column of the expected status and the HTTP code: 502 when an answer
        // came, 504 when none did.
        bool answered; // an answer came, without a verdict; otherwise none came in time
    };
    const Fault faults[] = {
        {"500 in HTML", html(500), true},
        {"500 in JSON",
         {Behaviour::answer, 500, "application/json", R"({"errorDesc":"panne"})"},
         true},
        {"502", html(502), true},
        {"503", html(503), true},
        {"504", html(504), true},
        {"a 4xx without the authority's code", html(404), true},
        {"a slow drip", ScriptedAuthority::doing(Behaviour::drip), false},
        {"a reset after reading", ScriptedAuthority::doing(Behaviour::resetAfterReading), false},
    };
    struct Expected
    {
        const char *operation;
        const char *answeredStatus;
        const char *silentStatus;
        const char *settled; // nothing: stays as it is
    };
    // Only a submission gets a different status for an unusable answer and for silence. The other
    // two report the same uncertainty either way, and only the HTTP code tells the cases apart.
    const Expected operations[] = {
        {"submit", "invalid_response", "submission_uncertain", nullptr},
        {"confirm", "confirmation_uncertain", "confirmation_uncertain", "confirmed"},
        {"cancel", "cancellation_uncertain", "cancellation_uncertain", "cancelled"},
    };
    std::vector<std::pair<Json, std::string>> toSettle; // invoice id, status expected
    int keys = 0;
    for (const auto &operation : operations) {
        for (const auto &fault : faults) {
            SCOPED_TRACE(std::string(operation.operation) + " answered by " + fault.what);
            Json pending;
            // Confirming and cancelling need an invoice already pending. It is submitted before
            // the fault is scripted, while the authority still answers normally.
            if (std::string(operation.operation) != "submit") {
                const auto submitted = relay.submit(client, "fault-" + std::to_string(++keys));
                ASSERT_EQ(submitted->status, 202) << submitted->body;
                pending = body(submitted);
            }
            relay.authority.script(operation.operation, fault.script);
            const auto started = std::chrono::steady_clock::now();
            // The lambda is called on the spot, so the time measured covers this one request and
            // not the preparation above.
            const auto result = [&] {
                if (std::string(operation.operation) == "submit")
                    return relay.submit(client, "fault-" + std::to_string(++keys));
                if (std::string(operation.operation) == "confirm")
                    return confirmInvoice(client, relay.token, pending["id"], pending["dgiTotal"]);
                return cancelInvoice(client, relay.token, pending["id"]);
            }();
            const auto took = std::chrono::steady_clock::now() - started;
            // Back to normal before any check can leave the loop body; the next round's
            // preparatory submission and the background check both need an authority that answers.
            relay.authority.normal();
            ASSERT_TRUE(result);
            EXPECT_LT(took, deadline + margin);
            const auto answer = body(result);
            const std::string expected =
                fault.answered ? operation.answeredStatus : operation.silentStatus;
            EXPECT_EQ(answer["status"], expected) << result->body;
            EXPECT_EQ(result->status, fault.answered ? 502 : 504);
            const auto error = answer["error"].get<std::string>();
            // The message must not claim that the invoice was not transmitted: the authority may
            // have read the request and acted on it.
            EXPECT_EQ(error.find("pas été transmise"), std::string::npos) << error;
            // Submissions have a null here and are not followed; for the others the id comes from
            // the answer itself, which must therefore carry it even on an error.
            if (operation.settled)
                toSettle.emplace_back(answer["id"], operation.settled);
        }
    }
    // The background check asks again, now that the authority answers: what it did is stored.
    for (const auto &[id, settled] : toSettle)
        EXPECT_TRUE(waitUntil([&] { return relay.statusOf(client, id) == settled; },
                              std::chrono::seconds(60)))
            << "invoice " << id << ": " << relay.statusOf(client, id);
}

// Fills the server with submissions that hang at the authority, then checks that a plain listing
// of clients is still answered.
TEST(AuthorityFaultsTest, SlowAuthorityCallsDoNotHoldUpRequestsThatNeverReachIt)
{
    // Both values are far longer than the test should take, so that neither a timeout nor the
    // background check frees a worker in the middle of it.
    ScriptedRelay relay({"--authority-timeout-ms", "60000", "--settle-interval", "3600"});
    relay.authority.script("submit", ScriptedAuthority::doing(Behaviour::hang));
    // More than the 32 calls awaited below, so up to eight submissions may still be queued when
    // the listing is asked for.
    constexpr int slowCalls = 40;
    std::atomic<int> finished{0};
    std::vector<std::thread> submitters;
    for (int i = 0; i < slowCalls; ++i)
        submitters.emplace_back([&, i] {
            // Each thread has its own client, whose 120 seconds outlast the server's 60 for the
            // authority; the client is not the one to give up first.
            auto own = relay.server->client();
            own.set_read_timeout(120);
            relay.submit(own, "slow-" + std::to_string(i));
            ++finished;
        });
    // Every worker that may call the authority is waiting on it.
    ASSERT_TRUE(waitUntil([&] { return relay.authority.requests("submit") >= 32; },
                          std::chrono::seconds(30)));
    auto client = relay.server->client();
    const auto clients = client.Get("/api/v1/clients", bearer(relay.token));
    ASSERT_TRUE(clients);
    EXPECT_EQ(clients->status, 200);
    // Keeps the test meaningful: had a slow call ended, the listing could have been served by the
    // worker it freed.
    EXPECT_EQ(finished, 0) << "the slow calls ended before the other request was answered";
    // Stopped before the joins, which would otherwise last as long as the hanging calls do.
    relay.authority.stop();
    for (auto &submitter : submitters)
        submitter.join();
}

// Locks the database while a confirmation is under way, so that the authority has confirmed but
// the server cannot write it down. The caller must still get the confirmation, and the store must
// catch up once the lock is gone.
TEST(AuthorityFaultsTest, AConfirmationThatCannotBeStoredIsAnsweredWithTheAuthoritysElements)
{
    if (onPostgres())
        GTEST_SKIP() << "the SQLite file's own";
    ScriptedRelay relay({"--settle-interval", "1"});
    auto client = relay.server->client();
    const auto pending = body(relay.submit(client, "unstored"));
    ASSERT_EQ(pending["status"], "awaiting_confirmation");
    relay.authority.script("confirm", ScriptedAuthority::doing(Behaviour::answer, 1000));
    int status = 0;
    Json answer;
    // A second thread is needed because this one takes the lock during the call. The variables
    // status and answer are plain, and are read only after join().
    std::thread confirmer([&] {
        auto own = relay.server->client();
        const auto confirmed = confirmInvoice(own, relay.token, pending["id"], pending["dgiTotal"]);
        status = confirmed ? confirmed->status : 0;
        answer = body(confirmed);
    });
    // The request is now at the authority, so the lock taken next stands in the way of storing the
    // answer, not of sending the request.
    ASSERT_TRUE(waitUntil([&] { return relay.authority.requests("confirm") == 1; },
                          std::chrono::seconds(20)));
    // Another program holds the database's write lock past the server's patience.
    sqlite3 *locker = nullptr;
    ASSERT_EQ(sqlite3_open(relay.data.database().c_str(), &locker), SQLITE_OK);
    // EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first statement
    // that needs it.
    ASSERT_EQ(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Joined with the lock still held: the answer therefore reached the caller without having been
    // stored. The rollback comes only afterwards.
    confirmer.join();
    sqlite3_exec(locker, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(locker);

    EXPECT_EQ(status, 200) << answer.dump();
    EXPECT_EQ(answer["status"], "confirmed");
    EXPECT_EQ(answer["dgiResponses"]["confirmation"]["codeMECeFDGI"], "TESTABCDEFGHIJKLMNOPQRST");
    // The background check stores what the authority did.
    EXPECT_TRUE(waitUntil([&] { return relay.statusOf(client, pending["id"]) == "confirmed"; },
                          std::chrono::seconds(30)));
}

// Each bad answer arrives with HTTP 200, so its content alone must make the server treat the
// outcome as uncertain and keep none of the elements.
TEST(AuthorityFaultsTest, ConfirmationElementsThatCannotBePrintedAreNotStored)
{
    ScriptedRelay relay({"--settle-interval", "3600"});
    auto client = relay.server->client();
    // Builds a complete confirmation in which only the code and the QR text vary, so that a case
    // fails for the one element it alters.
    const auto elements = [](const std::string &code, const std::string &qrCode) {
        return Json{{"codeMECeFDGI", code},
                    {"counters", "1/1 FV"},
                    {"nim", "NIM0000001"},
                    {"dateTime", "05/03/2024 09:07:44"},
                    {"qrCode", qrCode}}
            .dump();
    };
    // A well-formed text whose third field is the same 24-character code as in the valid
    // confirmation.
    const std::string qr = "F;NIM0000001;TESTABCDEFGHIJKLMNOPQRST;5000000000005;20240305090744";
    // The valid length is 24. The first code has 23 letters plus the override, 24 characters in
    // all, so counting characters would let it through; the one with a space has 24 letters and 25
    // characters. The last case is built by hand because the helper fixes the counters.
    const std::pair<const char *, std::string> unreadable[] = {
        {"a code of 23 characters and a right-to-left override",
         elements("TESTABCDEFGHIJKLMNOPQRS\u202e", qr)},
        {"a code of 25 characters", elements("TESTABCDEFGHIJKLMNOPQRSTU", qr)},
        {"a code with a space", elements("TEST ABCDEFGHIJKLMNOPQRST", qr)},
        {"a QR text of 20 000 characters",
         elements("TESTABCDEFGHIJKLMNOPQRST", std::string(20000, 'Q'))},
        {"a QR text with a line break", elements("TESTABCDEFGHIJKLMNOPQRST", "F;a\nb")},
        {"counters of 1 000 characters",
         Json{{"codeMECeFDGI", "TESTABCDEFGHIJKLMNOPQRST"},
              {"counters", std::string(1000, '1')},
              {"qrCode", qr}}
             .dump()},
    };
    int keys = 0;
    for (const auto &[what, answer] : unreadable) {
        SCOPED_TRACE(what);
        // A new invoice for each case; only "confirm" is scripted, so submissions are still
        // answered normally.
        const auto pending = body(relay.submit(client, "elements-" + std::to_string(++keys)));
        relay.authority.script("confirm", {Behaviour::answer, 200, "application/json", answer});
        const auto result = confirmInvoice(client, relay.token, pending["id"], pending["dgiTotal"]);
        EXPECT_EQ(result->status, 502);
        EXPECT_EQ(body(result)["status"], "confirmation_uncertain");
        EXPECT_TRUE(body(result)["dgiResponses"]["confirmation"].is_null());
    }
    // The code as the authority may write it, with dashes and in lower case, is kept as a code.
    relay.authority.script("confirm",
                           {Behaviour::answer, 200, "application/json",
                            elements("test-abcd-efgh-ijkl-mnop-qrst", qr)});
    const auto pending = body(relay.submit(client, "dashes"));
    const auto result = confirmInvoice(client, relay.token, pending["id"], pending["dgiTotal"]);
    EXPECT_EQ(result->status, 200) << result->body;
    // The 29 characters sent, 24 letters and five dashes, come back as the 24 letters in upper
    // case.
    EXPECT_EQ(body(result)["dgiResponses"]["confirmation"]["codeMECeFDGI"],
              "TESTABCDEFGHIJKLMNOPQRST");
}

} // namespace
