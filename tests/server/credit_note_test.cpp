// Credit notes for an invoice confirmed through this server: of the matching type, and never
// for more than the invoice is worth, concurrent ones included.
#include "store/accounts.h"
#include "store/invoices.h"
#include "store/open_store.h"
#include "support/invoices.h"
#include "support/server_process.h"
#include "support/texts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Confirms sales through a running server and then corrects them with credit notes, checking how
// much of the original may still be credited. confirmedSale yields the original, creditNote takes
// the confirmation code out of that record as its reference, and submit sends the note under a new
// key. A note still awaiting confirmation already reduces what is left, while the original's
// creditedTotal counts confirmed notes alone. The members depend on their order of declaration:
// the companies are set up in the folder before the server starts, and the login needs that
// server.
class CreditNoteTest : public ::testing::Test
{
protected:
    DataFolder data;
    TwoCompanies accounts{data};
    ServerProcess server{data};
    httplib::Client client = server.client();
    std::string token = login(client, TwoCompanies::emailA, TwoCompanies::password);
    // Numbers the submissions so that none shares its key with an earlier one; atomic because ten
    // threads call submit at once in the last test.
    std::atomic<int> keys{0};

    // One article of the exempt group A, so that the total is the price.
    Json invoice(const std::string &type, long long amount)
    {
        auto envelope = sale(TwoCompanies::ifuA, {article("Ciment", amount, 1.0, "A")});
        envelope["type"] = type;
        return envelope;
    }

    httplib::Result submit(httplib::Client &through, const Json &envelope)
    {
        return submitInvoice(through, token, "credit-" + std::to_string(++keys), envelope);
    }

    // A confirmed sale of that type and amount: its record.
    Json confirmedSale(const std::string &type, long long amount)
    {
        const auto submitted = submit(client, invoice(type, amount));
        EXPECT_EQ(submitted->status, 202) << submitted->body;
        const auto record = body(submitted);
        const auto confirmed = confirmInvoice(client, token, record["id"], record["dgiTotal"]);
        EXPECT_EQ(confirmed->status, 200) << confirmed->body;
        return body(confirmed);
    }

    Json creditNote(const std::string &type, const Json &original, long long amount)
    {
        auto envelope = invoice(type, amount);
        envelope["reference"] = original["dgiResponses"]["confirmation"]["codeMECeFDGI"];
        return envelope;
    }

    // Reads one page of up to 100 invoices, so a test must stay within that number. An id that is
    // not found gives null, which makes the comparison of its creditedTotal fail.
    Json record(const Json &id)
    {
        const auto listing = body(client.Get("/api/v1/invoices?perPage=100", bearer(token)));
        for (const auto &found : listing["data"])
            if (found["id"] == id)
                return found;
        return nullptr;
    }
};

TEST_F(CreditNoteTest, CreditNotesNeverExceedTheInvoiceTheyCorrect)
{
    // confirmLast and cancelFirst act on the accepted notes of the scenario, so a submission
    // answered with 202 must come before them. The type and amount of such a step are not used.
    enum class Action { submit, confirmLast, cancelFirst };
    struct Step
    {
        Action action;
        const char *type = "";
        long long amount = 0;
        int status = 0;
        const char *refusal = ""; // the French detail of a 422
        bool lowerCaseReference = false;
    };
    struct Scenario
    {
        const char *what;
        const char *originalType;
        std::vector<Step> steps;
        long long creditedTotal; // of the original afterwards
    };
    // Each original is worth 10 000. In the second scenario 3000 confirmed and 3000 pending leave
    // 4000, so 5000 is refused, yet creditedTotal is 3000 because the pending note is not in it.
    // In the fifth, a pending 10 000 leaves 0 until it is cancelled. If the negative note counted,
    // 1 010 000 would be left and 10 001 would pass.
    const Scenario scenarios[] = {
        {"a full credit, confirmed; then nothing is left",
         "FV",
         {{Action::submit, "FA", 10000, 202},
          {Action::confirmLast, "", 0, 200},
          {Action::submit, "FA", 1, 422, "Il reste 0 FCFA à créditer sur cette facture."}},
         10000},
        {"two partial credits that fit, then one that exceeds",
         "FV",
         {{Action::submit, "FA", 3000, 202},
          {Action::confirmLast, "", 0, 200},
          {Action::submit, "FA", 3000, 202},
          {Action::submit, "FA", 5000, 422, "Il reste 4 000 FCFA à créditer sur cette facture."}},
         3000},
        {"an export credit note against a sale",
         "FV",
         {{Action::submit, "EA", 1000, 422,
           "La facture d'origine est de type FV : un avoir EA ne corrige qu'une facture EV."}},
         0},
        {"a sale credit note against an export sale",
         "EV",
         {{Action::submit, "FA", 1000, 422,
           "La facture d'origine est de type EV : un avoir FA ne corrige qu'une facture FV."}},
         0},
        {"a cancelled credit note frees its amount",
         "FV",
         {{Action::submit, "FA", 10000, 202},
          {Action::submit, "FA", 1, 422, "Il reste 0 FCFA à créditer sur cette facture."},
          {Action::cancelFirst, "", 0, 200},
          {Action::submit, "FA", 10000, 202}},
         0},
        {"a negative credit note is refused and frees nothing",
         "FV",
         {{Action::submit, "FA", -1000000, 422, "Article 1 : le prix ne peut pas être négatif."},
          {Action::submit, "FA", 10001, 422, "Il reste 10 000 FCFA à créditer sur cette facture."}},
         0},
        {"the original's code in lower case names the same invoice",
         "FV",
         {{Action::submit, "FA", 6000, 202, "", true},
          {Action::confirmLast, "", 0, 200},
          {Action::submit, "FA", 5000, 422, "Il reste 4 000 FCFA à créditer sur cette facture.",
           true}},
         6000},
    };
    for (const auto &scenario : scenarios) {
        SCOPED_TRACE(scenario.what);
        // Each scenario gets its own original, since they share one server and credits against a
        // single sale would add up.
        const auto original = confirmedSale(scenario.originalType, 10000);
        std::vector<Json> notes;
        for (const auto &step : scenario.steps) {
            const auto result = [&] {
                if (step.action == Action::confirmLast)
                    return confirmInvoice(client, token, notes.back()["id"],
                                          notes.back()["dgiTotal"]);
                if (step.action == Action::cancelFirst)
                    return cancelInvoice(client, token, notes.front()["id"]);
                auto note = creditNote(step.type, original, step.amount);
                if (step.lowerCaseReference)
                    note["reference"] = lowerCase(note["reference"]);
                auto submitted = submit(client, note);
                if (submitted && submitted->status == 202) {
                    notes.push_back(body(submitted));
                    // Kept as the authority writes codes.
                    EXPECT_EQ(notes.back()["request"]["reference"],
                              original["dgiResponses"]["confirmation"]["codeMECeFDGI"]);
                }
                return submitted;
            }();
            ASSERT_TRUE(result);
            // Stops the test on a mismatch, since the later steps build on what this one left.
            ASSERT_EQ(result->status, step.status) << result->body;
            if (step.status == 422) {
                EXPECT_EQ(body(result)["error"]["details"], Json::array({step.refusal}));
            }
        }
        EXPECT_EQ(record(original["id"])["creditedTotal"], scenario.creditedTotal);
    }
}

TEST_F(CreditNoteTest, ANegativeCreditNoteStoredByAnOlderServerLowersNothing)
{
    const auto original = confirmedSale("FV", 10000);
    {
        // The note is written straight into the store because the server refuses a negative price.
        const auto database = openStore(data.databaseUrl(), data.database());
        auto connection = database->connection();
        Transaction transaction(*connection);
        InvoiceRepository invoices(*connection);
        const auto company = AccountRepository(*connection).companyByIfu(TwoCompanies::ifuA);
        // Starting from a copy of the confirmed sale gives the note that sale's status. The
        // responses are emptied so that it does not carry the sale's confirmation code as its own,
        // and it gets a key of its own.
        Invoice note = *invoices.find(company->id, original["id"]);
        note.type = "FA";
        note.dgiResponses = Json::object();
        note.request = creditNote("FA", original, -1000000);
        note.estimatedTotal = -1000000;
        note.dgiTotal = -1000000;
        note.idempotencyKey = "older-server";
        invoices.add(note);
        invoices.save(note);
        transaction.commit();
    }
    // Had the stored -1 000 000 been subtracted, 1 010 000 would be left and this note would pass.
    // Ignored, it leaves 10 000, one less than is asked here.
    const auto exceeding = submit(client, creditNote("FA", original, 10001));
    EXPECT_EQ(exceeding->status, 422) << exceeding->body;
    EXPECT_EQ(record(original["id"])["creditedTotal"], 0);
    EXPECT_EQ(submit(client, creditNote("FA", original, 10000))->status, 202);
}

TEST_F(CreditNoteTest, OfConcurrentCreditNotesOnlyThoseThatFitPass)
{
    const auto original = confirmedSale("FV", 10000);
    std::atomic<int> accepted{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> senders;
    for (int i = 0; i < 10; ++i)
        senders.emplace_back([&] {
            // Each thread uses its own client. An answer that is missing, or neither 202 nor 422,
            // is counted nowhere, so the totals below would fall short of ten.
            auto own = server.client();
            const auto result = submit(own, creditNote("FA", original, 3000));
            if (result && result->status == 202)
                ++accepted;
            else if (result && result->status == 422)
                ++refused;
        });
    for (auto &sender : senders)
        sender.join();
    // Three notes of 3000 make 9000 and a fourth would make 12 000, more than the sale's 10 000.
    // None is confirmed here, so pending notes alone must hold the limit.
    EXPECT_EQ(accepted, 3);
    EXPECT_EQ(refused, 7);
}

} // namespace
