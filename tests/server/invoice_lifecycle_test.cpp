// The life of an invoice through the built-in authority simulator (environment "test").
#include "support/invoices.h"
#include "support/server_process.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

// Runs one server process per test against a data folder of its own and drives invoices over HTTP
// through submission, confirmation, cancellation and crediting. The fixture's members are built in
// the order they are declared, so the accounts exist before the server starts and the login comes
// last; they are destroyed in reverse, which takes the server down before its folder. Most tests
// submit through submitted(), then pass the id and the authority's total from that record to the
// confirm or cancel calls. The last two tests build the same pieces by hand, because they need a
// chosen seed or two servers in turn on one folder.
class InvoiceLifecycleTest : public ::testing::Test
{
protected:
    DataFolder data;
    TwoCompanies accounts{data};
    ServerProcess server{data, {"--authority-seed", "42"}};
    httplib::Client client = server.client();
    std::string token = login(client, TwoCompanies::emailA, TwoCompanies::password);
    // Starts at 0 for each test, since the fixture is built anew, and goes up before each use, so
    // the first key is "key-1" and no two submissions of a test share one.
    int keys = 0;

    // Submits and expects 202; gives the stored record.
    Json submitted(const Json &envelope)
    {
        const auto result = submitInvoice(client, token, "key-" + std::to_string(++keys), envelope);
        EXPECT_EQ(result->status, 202) << result->body;
        return body(result);
    }
};

TEST_F(InvoiceLifecycleTest, SaleThenCreditNoteFromSubmissionToConfirmation)
{
    const auto sold =
        submitted(sale(TwoCompanies::ifuA,
                       {article("Riz 25 kg", 11800, 2.0, "B"), article("Eau", 500, 3.0, "A")}));
    // Both totals are 2 × 11800 + 3 × 500 = 25100, so nothing is left to reconcile and the invoice
    // may go on to confirmation.
    EXPECT_EQ(sold["status"], "awaiting_confirmation");
    EXPECT_EQ(sold["estimatedTotal"], 25100);
    EXPECT_EQ(sold["dgiTotal"], 25100);
    EXPECT_EQ(sold["reconciliation"]["mismatches"], Json::array());
    EXPECT_FALSE(sold["dgiUid"].get<std::string>().empty());
    const auto &figures = sold["dgiResponses"]["submission"];
    // Prices include the tax. Group B sums to 2 × 11800 = 23600, which splits into 20000 before
    // tax and 3600 of tax at 18 %; group A carries none, so its 3 × 500 = 1500 stands whole.
    EXPECT_EQ(figures["tab"], 23600);
    EXPECT_EQ(figures["hab"], 20000);
    EXPECT_EQ(figures["vab"], 3600);
    EXPECT_EQ(figures["taa"], 1500);

    // Only the authority's total confirms.
    const auto wrongTotal = confirmInvoice(client, token, sold["id"], 25099);
    EXPECT_EQ(wrongTotal->status, 409);
    EXPECT_TRUE(body(wrongTotal)["error"].is_string());
    EXPECT_EQ(cancelInvoice(client, token, "999999")->status, 404);

    // The refused attempt with 25099 must leave the invoice pending, otherwise this confirmation
    // with the right total would fail too.
    const auto confirmed = confirmInvoice(client, token, sold["id"], 25100);
    ASSERT_EQ(confirmed->status, 200) << confirmed->body;
    const auto record = body(confirmed);
    EXPECT_EQ(record["status"], "confirmed");
    EXPECT_EQ(record["dgiUid"], sold["dgiUid"]);
    const auto &security = record["dgiResponses"]["confirmation"];
    const std::string code = security["codeMECeFDGI"];
    EXPECT_TRUE(std::regex_match(code, std::regex("[A-Z0-9]{24}"))) << code;
    EXPECT_EQ(security["counters"], "1/1 FV");
    EXPECT_TRUE(std::regex_match(security["dateTime"].get<std::string>(),
                                 std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)")));
    // The QR text must repeat the nim, the code and the seller's IFU of this same answer, so the
    // pattern is built from them. The code was matched against capitals and digits above, so it
    // holds nothing that a regular expression would read as syntax.
    const std::string nim = security["nim"];
    EXPECT_TRUE(std::regex_match(
        security["qrCode"].get<std::string>(),
        std::regex("F;" + nim + ";" + code + ";" + TwoCompanies::ifuA + R"(;\d{14})")));
    EXPECT_TRUE(record["confirmedAt"].is_string());

    // Confirming again answers the same; a confirmed invoice cannot be cancelled.
    EXPECT_EQ(body(confirmInvoice(client, token, sold["id"], 25100))["dgiResponses"],
              record["dgiResponses"]);
    EXPECT_EQ(cancelInvoice(client, token, sold["id"])->status, 409);

    // The credit note names the sale by its code.
    auto credit = sale(TwoCompanies::ifuA, {article("Riz 25 kg", 11800, 1.0, "B")});
    credit["type"] = "FA";
    credit["reference"] = code;
    // Returns one of the two bags sold, so the note's total is 11800. It is confirmed below with
    // the total from its own record, not with that of the sale.
    const auto note = submitted(credit);
    EXPECT_EQ(note["status"], "awaiting_confirmation");
    const auto noteConfirmed = body(confirmInvoice(client, token, note["id"], note["dgiTotal"]));
    EXPECT_EQ(noteConfirmed["status"], "confirmed");
    // The first number counts within the type and the second across both types: this is the first
    // FA but the second invoice confirmed, after the sale's "1/1 FV".
    EXPECT_EQ(noteConfirmed["dgiResponses"]["confirmation"]["counters"], "1/2 FA");

    // Both are listed, newest first, in compact JSON whichever the store.
    const auto listed = client.Get("/api/v1/invoices?page=1&perPage=20", bearer(token));
    const auto list = body(listed);
    // Parsing the body and dumping it again gives compact text, so any added space or line break
    // in the answer would make the two differ. This also relies on Json keeping the keys in the
    // order received.
    EXPECT_EQ(listed->body, list.dump());
    ASSERT_EQ(list["data"].size(), 2u);
    EXPECT_EQ(list["data"][0]["type"], "FA");
    EXPECT_EQ(list["data"][1]["dgiResponses"]["confirmation"]["codeMECeFDGI"], code);
}

TEST_F(InvoiceLifecycleTest, RoundingMismatchIsReportedAndCancelled)
{
    // 999 × 2.5 = 2497.5: the client truncates to 2497, the authority rounds to 2498.
    const auto invoice = submitted(sale(TwoCompanies::ifuA, {article("Tissu", 999, 2.5, "A")}));
    EXPECT_EQ(invoice["status"], "total_mismatch");
    EXPECT_EQ(invoice["estimatedTotal"], 2497);
    EXPECT_EQ(invoice["dgiTotal"], 2498);
    EXPECT_EQ(invoice["reconciliation"]["estimatedTotal"], 2497);
    EXPECT_EQ(invoice["reconciliation"]["dgiTotal"], 2498);
    const auto &mismatches = invoice["reconciliation"]["mismatches"];
    // Stops here if the size is wrong, because the next line reads element 0.
    ASSERT_EQ(mismatches.size(), 2u); // group A and the total
    EXPECT_NE(mismatches[0].get<std::string>().find("Groupe A"), std::string::npos);

    // 2498 is the authority's own total, so it is the total_mismatch status that refuses the
    // confirmation, not the amount.
    EXPECT_EQ(confirmInvoice(client, token, invoice["id"], 2498)->status, 409);
    const auto cancelled = cancelInvoice(client, token, invoice["id"]);
    ASSERT_EQ(cancelled->status, 200);
    EXPECT_EQ(body(cancelled)["status"], "cancelled");
    // Cancelling twice is no error: the second call answers with the same cancelled record. The
    // confirmation after it is still refused, so a cancelled invoice does not come back.
    EXPECT_EQ(body(cancelInvoice(client, token, invoice["id"]))["status"], "cancelled");
    EXPECT_EQ(confirmInvoice(client, token, invoice["id"], 2498)->status, 409);
}

TEST_F(InvoiceLifecycleTest, AibIsAddedOnBothSidesWithoutMismatch)
{
    // The expected total is the 3000 of the articles plus the AIB, which is taken on the amount
    // before tax: 3000 + 25 = 3025 and 3000 + 127 = 3127. Taken on the 3000 itself it would give
    // 3030 and 3150.
    struct Case
    {
        const char *aib;
        long long total;
    };
    // 3 × 1000 in group B: 2542 before tax; AIB A 1 % = 25, B 5 % = 127.
    for (const Case c : {Case{"A", 3025}, Case{"B", 3127}}) {
        auto envelope = sale(TwoCompanies::ifuA, {article("Ciment", 1000, 3.0, "B")});
        envelope["aib"] = c.aib;
        const auto invoice = submitted(envelope);
        EXPECT_EQ(invoice["status"], "awaiting_confirmation") << c.aib;
        EXPECT_EQ(invoice["dgiTotal"], c.total) << c.aib;
        EXPECT_EQ(invoice["estimatedTotal"], c.total) << c.aib;
    }
}

// Another company's invoice has to look just like one that does not exist: the same 404 and,
// compared below with the made-up id 424242, the same body. A 403 or a different message would
// tell company B that the id is in use.
TEST_F(InvoiceLifecycleTest, AnotherCompanysInvoiceCannotBeConfirmedOrCancelled)
{
    const auto invoice = submitted(sale(TwoCompanies::ifuA, {article("Sel", 100, 1.0, "A")}));
    const auto tokenB = login(client, TwoCompanies::emailB, TwoCompanies::password);
    const auto confirm = confirmInvoice(client, tokenB, invoice["id"], 100);
    const auto cancel = cancelInvoice(client, tokenB, invoice["id"]);
    EXPECT_EQ(confirm->status, 404);
    EXPECT_EQ(cancel->status, 404);
    EXPECT_EQ(confirm->body, confirmInvoice(client, tokenB, "424242", 100)->body);
    EXPECT_EQ(body(client.Get("/api/v1/invoices", bearer(tokenB)))["pagination"]["total"], 0);
    // Nor can B correct A's confirmed invoice with a credit note.
    const auto confirmed = body(confirmInvoice(client, token, invoice["id"], 100));
    // Also shows that B's two attempts changed nothing, as A can still confirm. The test stops
    // here on failure, because the credit note needs the code of a confirmed sale.
    ASSERT_EQ(confirmed["status"], "confirmed");
    auto credit = sale(TwoCompanies::ifuB, {article("Sel", 100, 1.0, "A")});
    credit["type"] = "FA";
    credit["reference"] = confirmed["dgiResponses"]["confirmation"]["codeMECeFDGI"];
    // The code is genuine and the article and amount equal those of the sale, so the company is
    // what sets this note apart from one that would be accepted.
    EXPECT_EQ(submitInvoice(client, tokenB, "credit-b", credit)->status, 422);
}

TEST(SimulatorSeedTest, SameSeedGivesTheSameIdentifiers)
{
    // Each call starts from an empty folder and a new server, so the seed is the only thing that
    // varies between calls. It joins one identifier from submission and one from confirmation, so
    // both steps are covered.
    const auto firstIdentifiers = [](const std::string &seed) {
        DataFolder data;
        TwoCompanies accounts(data);
        ServerProcess server(data, {"--authority-seed", seed});
        auto client = server.client();
        const auto token = login(client, TwoCompanies::emailA, TwoCompanies::password);
        const auto invoice = body(submitInvoice(
            client, token, "seeded", sale(TwoCompanies::ifuA, {article("Thé", 750, 2.0, "B")})));
        const auto confirmed =
            body(confirmInvoice(client, token, invoice["id"], invoice["dgiTotal"]));
        return invoice["dgiUid"].get<std::string>() + " "
            + confirmed["dgiResponses"]["confirmation"]["codeMECeFDGI"].get<std::string>();
    };
    EXPECT_EQ(firstIdentifiers("7"), firstIdentifiers("7"));
    // Without this check, a simulator that ignored its seed and gave fixed identifiers would pass
    // the line above.
    EXPECT_NE(firstIdentifiers("7"), firstIdentifiers("8"));
}

TEST(InvoiceRestartTest, PendingInvoiceCanBeConfirmedAfterARestart)
{
    DataFolder data;
    TwoCompanies accounts(data);
    Json pending;
    {
        // The inner scope ends the first server before the second one opens the same folder. The
        // folder and the pending record are declared outside it because they must outlive it.
        ServerProcess server(data);
        auto client = server.client();
        const auto token = login(client, TwoCompanies::emailA, TwoCompanies::password);
        pending = body(submitInvoice(client, token, "before-restart",
                                     sale(TwoCompanies::ifuA, {article("Thé", 750, 2.0, "B")})));
        ASSERT_EQ(pending["status"], "awaiting_confirmation");
        server.stop();
    }
    ServerProcess server(data);
    auto client = server.client();
    const auto token = login(client, TwoCompanies::emailA, TwoCompanies::password);
    // Copied with auto on purpose: the parsed body is a temporary, and a reference to its "data"
    // would dangle after this statement.
    const auto listed = body(client.Get("/api/v1/invoices", bearer(token)))["data"];
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["status"], "awaiting_confirmation");
    // Uses the id and total received before the restart. The new process has nothing of the old
    // one in memory, so whatever the confirmation needs must have been stored in the folder.
    const auto confirmed = confirmInvoice(client, token, pending["id"], pending["dgiTotal"]);
    ASSERT_EQ(confirmed->status, 200) << confirmed->body;
    EXPECT_EQ(body(confirmed)["status"], "confirmed");
}

} // namespace
