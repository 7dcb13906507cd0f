// The e-MCF relay against the served simulator: the whole life, and each failure status.
#include "support/invoices.h"
#include "support/relay_setup.h"
#include "support/texts.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <set>
#include <thread>
#include <vector>

namespace {

// Two units at a price that includes the tax: 1180 gives a total of 2360, the figure that the
// first test expects from the authority.
Json relaySale(long long price = 1180)
{
    return sale(RelaySetup::ifu, {article("Savon", price, 2.0, "B")});
}

// Follows one sale from submission to confirmation, then credit notes against its code, and ends
// by searching what the server wrote and answered for the company's token.
TEST(RelayTest, WholeLifeGoesThroughTheAuthorityApiWithTheCompanyToken)
{
    RelaySetup relay;
    auto client = relay.server->client();
    const auto submitted = submitInvoice(client, relay.token, "relay-1", relaySale());
    ASSERT_EQ(submitted->status, 202) << submitted->body;
    const auto invoice = body(submitted);
    EXPECT_EQ(invoice["status"], "awaiting_confirmation");
    EXPECT_EQ(invoice["dgiTotal"], 2360);

    // The confirmation names the total it agrees to, here the 2360 answered at submission.
    const auto confirmed = confirmInvoice(client, relay.token, invoice["id"], 2360);
    ASSERT_EQ(confirmed->status, 200) << confirmed->body;
    const auto code = body(confirmed)["dgiResponses"]["confirmation"]["codeMECeFDGI"];
    EXPECT_EQ(code.get<std::string>().size(), 24u);

    auto credit = relaySale();
    credit["type"] = "FA";
    // The note credits the same two units as the sale, so it uses up the whole 2360 and leaves
    // nothing for another note on the same code.
    credit["reference"] = code;
    const auto note = body(submitInvoice(client, relay.token, "relay-2", credit));
    ASSERT_EQ(note["status"], "awaiting_confirmation") << note.dump();
    // The same code in lower case names the same invoice: held by the first note, refused here.
    auto again = credit;
    again["reference"] = lowerCase(code.get<std::string>());
    // Both this refusal and the one for the foreign code below answer 422. The count of
    // submissions at the simulator tells them apart: unchanged here, as the server refused by
    // itself, and one more there, as the authority did.
    const int submissions = relay.simulatorSubmissions();
    const auto exceeding = submitInvoice(client, relay.token, "relay-2-lower", again);
    EXPECT_EQ(exceeding->status, 422) << exceeding->body;
    EXPECT_EQ(relay.simulatorSubmissions(), submissions);
    EXPECT_EQ(body(cancelInvoice(client, relay.token, note["id"]))["status"], "cancelled");

    // A code unknown here may name an invoice of another program: the authority judges it.
    auto foreign = relaySale();
    foreign["type"] = "FA";
    // It has the length of a real code, 24 characters, but no invoice in this test bears it.
    foreign["reference"] = std::string(24, 'Z');
    const int before = relay.simulatorSubmissions();
    const auto forwarded = submitInvoice(client, relay.token, "relay-3", foreign);
    EXPECT_EQ(forwarded->status, 422) << forwarded->body;
    EXPECT_EQ(body(forwarded)["status"], "rejected");
    EXPECT_EQ(relay.simulatorSubmissions(), before + 1);

    // The token went to the simulator, and nowhere else: not in the log, not in the answers,
    // not in the clear in the database files.
    EXPECT_NE(relay.simulator->log().find("POST /api/invoice 200"), std::string::npos);
    // Stopped before the search, so that the log and the database files are no longer being
    // written while they are read.
    relay.server->stop();
    EXPECT_EQ(relay.server->log().find(RelaySetup::authorityToken), std::string::npos);
    for (const auto &entry : std::filesystem::directory_iterator(relay.serverData.path())) {
        // Read as raw bytes, since a database is not text. Each entry directly in the folder is
        // searched, including any file that SQLite keeps beside the database.
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), {});
        EXPECT_EQ(bytes.find(RelaySetup::authorityToken), std::string::npos) << entry.path();
    }
    EXPECT_EQ(submitted->body.find(RelaySetup::authorityToken), std::string::npos);
    EXPECT_EQ(confirmed->body.find(RelaySetup::authorityToken), std::string::npos);
}

// One server goes through all the failures in turn, a new invoice for each. A refusal by the
// authority gives 422, silence past the bound 504, and an authority that cannot be reached 502.
TEST(RelayTest, EachFailureGivesItsStatus)
{
    // The bound leaves room for a loaded machine; "slow" is well past it.
    RelaySetup relay({"--authority-timeout-ms", "1000", "--settle-interval", "3600"});
    auto client = relay.server->client();
    // Each submission gets its own key; a repeated key would concern the invoice already stored
    // under it and not a new one.
    int keys = 0;
    const auto submit = [&] {
        return submitInvoice(client, relay.token, "failure-" + std::to_string(++keys), relaySale());
    };
    // An invoice ready to be confirmed or cancelled. Submissions must be behaving normally when it
    // is called, or its 202 fails.
    const auto pending = [&] {
        const auto result = submit();
        EXPECT_EQ(result->status, 202) << result->body;
        return body(result);
    };
    // Three times the bound of 1000 ms, so the server gives up long before the simulator answers.
    const std::string slowerThanTheBound = "3000";

    // Refused submission: the authority's code and description reach the client.
    relay.behave("submit", 0, true);
    const auto rejected = submit();
    ASSERT_EQ(rejected->status, 422);
    const auto rejectedBody = body(rejected);
    EXPECT_EQ(rejectedBody["status"], "rejected");
    EXPECT_EQ(rejectedBody["dgiResponses"]["submission"]["errorCode"], "REFUS_SIMULE");
    EXPECT_TRUE(rejectedBody["dgiResponses"]["submission"]["errorDesc"].is_string());
    // The message meant for the user carries the authority's code as well, not only the structured
    // answer.
    EXPECT_NE(rejectedBody["error"].get<std::string>().find("(code DGI : REFUS_SIMULE)"),
              std::string::npos);

    // Slow submission: not issued, and perhaps received.
    relay.behave("submit", std::stoi(slowerThanTheBound), false);
    const auto late = submit();
    EXPECT_EQ(late->status, 504);
    // After a timeout the server cannot know whether the authority acted, so the status says
    // uncertain and not failed.
    EXPECT_EQ(body(late)["status"], "submission_uncertain");
    relay.normal();

    // Refused confirmation and cancellation.
    const auto first = pending();
    // The behaviour is set per operation: confirmations are refused from here on, while the
    // submission of the second invoice still succeeds.
    relay.behave("confirm", 0, true);
    const auto confirmRefused = confirmInvoice(client, relay.token, first["id"], first["dgiTotal"]);
    EXPECT_EQ(confirmRefused->status, 422);
    EXPECT_EQ(body(confirmRefused)["status"], "confirmation_failed");
    const auto second = pending();
    relay.behave("cancel", 0, true);
    const auto cancelRefused = cancelInvoice(client, relay.token, second["id"]);
    EXPECT_EQ(cancelRefused->status, 422);
    EXPECT_EQ(body(cancelRefused)["status"], "cancellation_failed");
    relay.normal();

    // No answer within the bound: uncertain, settled by asking again.
    const auto third = pending();
    // The settling interval of 3600 seconds keeps the background check out of this test, so the
    // uncertain statuses stay until the test asks again.
    relay.behave("confirm", std::stoi(slowerThanTheBound), false);
    const auto confirmLate = confirmInvoice(client, relay.token, third["id"], third["dgiTotal"]);
    EXPECT_EQ(confirmLate->status, 504);
    EXPECT_EQ(body(confirmLate)["status"], "confirmation_uncertain");
    const auto fourth = pending();
    relay.behave("cancel", std::stoi(slowerThanTheBound), false);
    const auto cancelLate = cancelInvoice(client, relay.token, fourth["id"]);
    EXPECT_EQ(cancelLate->status, 504);
    EXPECT_EQ(body(cancelLate)["status"], "cancellation_uncertain");

    // Listing shows every status reached so far.
    std::set<std::string> statuses;
    // Six invoices exist by now, each left in a different status, and a page of 100 holds them
    // all.
    const auto listed =
        body(client.Get("/api/v1/invoices?page=1&perPage=100", bearer(relay.token)));
    for (const auto &record : listed["data"])
        statuses.insert(record["status"].get<std::string>());
    EXPECT_EQ(statuses,
              (std::set<std::string>{"rejected", "submission_uncertain", "confirmation_failed",
                                     "cancellation_failed", "confirmation_uncertain",
                                     "cancellation_uncertain"}));
    // The total counts the invoices that match the filter, here only the third, and not all six.
    const auto uncertain = body(client.Get(
        "/api/v1/invoices?page=1&perPage=20&status=confirmation_uncertain", bearer(relay.token)));
    EXPECT_EQ(uncertain["pagination"]["total"], 1);

    relay.normal();
    // The same requests as before, sent again: an uncertain confirmation or cancellation can be
    // repeated and then reaches its end.
    const auto settled = confirmInvoice(client, relay.token, third["id"], third["dgiTotal"]);
    EXPECT_EQ(settled->status, 200) << settled->body;
    EXPECT_EQ(body(settled)["status"], "confirmed");
    EXPECT_EQ(body(cancelInvoice(client, relay.token, fourth["id"]))["status"], "cancelled");

    // Authority gone: nothing sent, nothing done.
    const auto fifth = pending();
    const auto sixth = pending();
    relay.simulator->kill();
    const auto unreachable = submit();
    // Nothing could be delivered, so the result is a plain failure with 502, unlike the 504 of a
    // request that may have arrived.
    EXPECT_EQ(unreachable->status, 502);
    EXPECT_EQ(body(unreachable)["status"], "request_failed");
    EXPECT_TRUE(body(unreachable)["error"].is_string());
    const auto confirmGone = confirmInvoice(client, relay.token, fifth["id"], fifth["dgiTotal"]);
    EXPECT_EQ(confirmGone->status, 502);
    EXPECT_EQ(body(confirmGone)["status"], "confirmation_failed");
    const auto cancelGone = cancelInvoice(client, relay.token, sixth["id"]);
    EXPECT_EQ(cancelGone->status, 502);
    EXPECT_EQ(body(cancelGone)["status"], "cancellation_failed");
}

// The confirmation is asked for once and times out. After that the test only lists invoices, so
// the change to "confirmed" must come from the server's own check, which runs here at an interval
// of 1.
TEST(RelayTest, BackgroundCheckSettlesAnUncertainConfirmation)
{
    RelaySetup relay({"--authority-timeout-ms", "1000", "--settle-interval", "1"});
    auto client = relay.server->client();
    const auto invoice = body(submitInvoice(client, relay.token, "settle", relaySale()));
    relay.behave("confirm", 3000, false);
    const auto late = confirmInvoice(client, relay.token, invoice["id"], invoice["dgiTotal"]);
    ASSERT_EQ(body(late)["status"], "confirmation_uncertain");
    relay.normal();
    // Wait, with a bound, for the background check to settle it.
    std::string status;
    waitUntil(
        [&] {
            // The folder holds this one invoice, so the first record is the right one.
            const auto listed = body(client.Get("/api/v1/invoices", bearer(relay.token)));
            status = listed["data"][0]["status"].get<std::string>();
            return status == "confirmed";
        },
        std::chrono::seconds(20));
    // The last status seen is compared, rather than the result of the wait, so a timeout reports
    // where the invoice got stuck.
    EXPECT_EQ(status, "confirmed");
}

TEST(RelayTest, PendingRequestsExpireAtTheAuthority)
{
    // The first list is for the server, left at its defaults, and the second for the simulator,
    // which drops a pending request after a very short life.
    RelaySetup relay({}, {"--pending-ttl", "1"});
    auto client = relay.server->client();
    const auto invoice = body(submitInvoice(client, relay.token, "expiring", relaySale()));
    ASSERT_EQ(invoice["status"], "awaiting_confirmation");
    // Wait, with a bound, until the simulator has let the request expire.
    auto simulator = relay.simulator->client();
    // The simulator is asked directly, by the identifier that the authority gave, because the
    // expiry happens there.
    const auto path = "/simulator/requests/" + invoice["dgiUid"].get<std::string>();
    std::string state;
    waitUntil(
        [&] {
            state = body(simulator.Get(path))["state"];
            return state == "expired";
        },
        std::chrono::seconds(20));
    ASSERT_EQ(state, "expired");
    // The authority has answered, so this is a refusal with 422 and not an uncertain case, and its
    // code is passed on in the message.
    const auto late = confirmInvoice(client, relay.token, invoice["id"], invoice["dgiTotal"]);
    EXPECT_EQ(late->status, 422);
    EXPECT_EQ(body(late)["status"], "confirmation_failed");
    EXPECT_NE(body(late)["error"].get<std::string>().find("DEMANDE_EXPIREE"), std::string::npos);
}

// Kills the server while a submission is at the authority, then starts another on the same data
// folder. The stored "submitting" must come back as "submission_uncertain", since nobody knows
// what the authority did.
TEST(RelayTest, SubmissionCutShortByACrashIsUncertainAfterRestart)
{
    RelaySetup relay;
    relay.behave("submit", 3000, false);
    // The call blocks until the server answers or dies, so it needs its own thread and its own
    // client. Its result is not looked at.
    std::thread submitter([&] {
        auto client = relay.server->client();
        submitInvoice(client, relay.token, "cut-short", relaySale()); // the server dies meanwhile
    });
    // Wait, with a bound, until the invoice is stored and on its way to the authority.
    auto client = relay.server->client();
    std::string status;
    // The list is empty until the invoice is stored, so its first record is read only once there
    // is one. The simulator's 3000 ms leave the time to see "submitting".
    waitUntil(
        [&] {
            const auto listed = body(client.Get("/api/v1/invoices", bearer(relay.token)));
            if (!listed["data"].empty())
                status = listed["data"][0]["status"].get<std::string>();
            return status == "submitting";
        },
        std::chrono::seconds(20));
    ASSERT_EQ(status, "submitting");
    relay.server->kill();
    // The thread reads relay.server, so it has to end before that pointer is replaced below. The
    // death of the server is what frees it.
    submitter.join();

    relay.server = std::make_unique<ServerProcess>(relay.serverData);
    auto again = relay.server->client();
    const auto listed = body(again.Get("/api/v1/invoices", bearer(relay.token)));
    ASSERT_EQ(listed["data"].size(), 1u);
    EXPECT_EQ(listed["data"][0]["status"], "submission_uncertain");
    // The same key and sale, sent again after the restart, answer 504, as a submission that timed
    // out does.
    EXPECT_EQ(submitInvoice(again, relay.token, "cut-short", relaySale())->status, 504);
}

// For each kind, one request is held at the authority while six others arrive. Those of the same
// kind share its success, those of the other kind get 409, and the authority must see a single
// call.
TEST(RelayTest, ConfirmsAndCancelsArrivingDuringAnotherReachTheAuthorityOnce)
{
    struct Case
    {
        std::string first; // "confirm" or "cancel": the request that reaches the authority
        // The status stored while the call is under way. For a cancellation it is already
        // "cancellation_uncertain", before any answer has come.
        const char *whileAtTheAuthority;
        const char *settled;
    };
    const Case cases[] = {
        {"confirm", "confirming", "confirmed"},
        {"cancel", "cancellation_uncertain", "cancelled"},
    };
    RelaySetup relay;
    auto client = relay.server->client();
    // The authority takes its time, so that the other requests arrive while it acts.
    relay.behave("confirm", 1500, false);
    relay.behave("cancel", 1500, false);

    std::vector<std::string> uids;
    for (const auto &c : cases) {
        const auto invoice =
            body(submitInvoice(client, relay.token, "contested-" + c.first, relaySale()));
        ASSERT_EQ(invoice["status"], "awaiting_confirmation") << c.first;
        uids.push_back(invoice["dgiUid"]);
        // Each call opens its own client, so the threads share no connection. No response gives 0,
        // which matches none of the expected statuses.
        const auto send = [&](const std::string &kind) {
            auto own = relay.server->client();
            const auto result = kind == "confirm"
                ? confirmInvoice(own, relay.token, invoice["id"], invoice["dgiTotal"])
                : cancelInvoice(own, relay.token, invoice["id"]);
            return result ? result->status : 0;
        };
        // Reads the first record of a page of one, so in the second round it relies on the list
        // starting with the latest invoice.
        const auto storedStatus = [&] {
            const auto listed =
                body(client.Get("/api/v1/invoices?page=1&perPage=1", bearer(relay.token)));
            return listed["data"][0]["status"].get<std::string>();
        };

        int firstStatus = 0;
        std::thread first([&] { firstStatus = send(c.first); });
        // The others may start only when the first request is known to be at the authority;
        // otherwise one of them could get there before it and the expected statuses would be
        // reversed.
        ASSERT_TRUE(waitUntil([&] { return storedStatus() == c.whileAtTheAuthority; },
                              std::chrono::seconds(20)))
            << c.first;
        // Confirms and cancels together while the first one is at the authority.
        constexpr int others = 6;
        // Holds the six threads until all are running, then lets them go together. The main thread
        // does not count among them.
        std::latch ready(others);
        std::vector<int> statuses(others, 0);
        std::vector<std::thread> senders;
        for (int i = 0; i < others; ++i) {
            // The index is captured by value because the loop changes it. Each thread writes its
            // own element, so the vector needs no lock, and it is read only after the joins.
            senders.emplace_back([&, i] {
                ready.arrive_and_wait();
                statuses[i] = send(i % 2 == 0 ? "confirm" : "cancel");
            });
        }
        first.join();
        for (auto &sender : senders)
            sender.join();

        EXPECT_EQ(firstStatus, 200) << c.first;
        for (int i = 0; i < others; ++i) {
            const std::string kind = i % 2 == 0 ? "confirm" : "cancel";
            // With a confirmation first, senders 0, 2 and 4 get 200 and senders 1, 3 and 5 get
            // 409; with a cancellation first it is the reverse.
            EXPECT_EQ(statuses[i], kind == c.first ? 200 : 409)
                << c.first << " first, then " << kind;
        }
        EXPECT_EQ(storedStatus(), c.settled) << c.first;
    }

    // Stopped before the calls are counted, so that no more can arrive.
    relay.simulator->stop();
    for (std::size_t i = 0; i < uids.size(); ++i) {
        const auto calls = [&](const char *kind) {
            return relay.simulatorRequests("PUT /api/invoice/" + uids[i] + "/" + kind);
        };
        // One identifier was added per case, in order, so the same index finds both.
        const bool confirmedFirst = cases[i].first == "confirm";
        EXPECT_EQ(calls("confirm"), confirmedFirst ? 1 : 0) << cases[i].first;
        EXPECT_EQ(calls("cancel"), confirmedFirst ? 0 : 1) << cases[i].first;
    }
}

// The company and its user are added with no access to the authority. The login works, and only
// the submission fails, with a 503 that tells a missing setting from a failure of the authority.
TEST(RelayTest, CompanyWithoutAuthorityAccessGetsConfigurationError)
{
    DataFolder data;
    data.addCompany("Sans accès", "6000000000006", "production");
    data.addUser("sans@s.example", "Sam", "6000000000006", "some password");
    ServerProcess server(data);
    auto client = server.client();
    const auto token = login(client, "sans@s.example", "some password");
    const auto result =
        submitInvoice(client, token, "k", sale("6000000000006", {article("X", 100, 1.0, "A")}));
    EXPECT_EQ(result->status, 503);
    EXPECT_EQ(body(result)["status"], "configuration_error");
    EXPECT_TRUE(body(result)["error"].is_string());
}

} // namespace
