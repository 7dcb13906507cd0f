// GET /api/v1/reports/summary: the confirmed invoices of a period, summed per type and tax
// group from the authority's figures, credit notes subtracted in "net".
#include "support/invoices.h"
#include "support/server_process.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// The local date (the server runs at UTC) `days` days from now, YYYY-MM-DD.
std::string dateFromToday(int days)
{
    // The cast comes before the multiplication, so the product is computed as time_t and not as
    // int. A day is taken as 86400 seconds, which holds because the date is read in UTC, where no
    // clock change shortens or lengthens a day. A negative count gives a past date.
    const std::time_t when = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
    std::tm parts{};
    gmtime_r(&when, &parts);
    // "YYYY-MM-DD" takes ten characters and its terminator, so 16 is enough; strftime leaves the
    // array unspecified when the text does not fit.
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

class PeriodSummaryTest : public ::testing::Test
{
protected:
    // The order of these members matters: they are built from top to bottom, so the accounts are
    // in the data folder before the server starts on it, and the login comes last. They are
    // destroyed in reverse, the server before its folder.
    DataFolder data;
    TwoCompanies accounts{data};
    ServerProcess server{data, {"--time-zone", "Etc/UTC"}};
    httplib::Client client = server.client();
    std::string token = login(client, TwoCompanies::emailA, TwoCompanies::password);
    // Numbers the submissions of one test, "summary-1", "summary-2" and so on, so that none
    // repeats the key of another.
    int keys = 0;

    // Submits and returns the record as the server answered it. EXPECT is used because ASSERT can
    // only stand in a function that returns void, so a refused submission still goes on to the
    // caller.
    Json submitted(const std::string &as, Json envelope)
    {
        const auto answer =
            submitInvoice(client, as, "summary-" + std::to_string(++keys), envelope);
        EXPECT_EQ(answer->status, 202) << answer->body;
        return body(answer);
    }

    // Confirms with the total that the submission answered, as the two must go together. The
    // record returned holds both authority answers: the figures under "submission" and the invoice
    // code under "confirmation".
    Json confirmed(const std::string &as, Json envelope)
    {
        const auto record = submitted(as, std::move(envelope));
        const auto answer = confirmInvoice(client, as, record["id"], record["dgiTotal"]);
        EXPECT_EQ(answer->status, 200) << answer->body;
        return body(answer);
    }

    // Asks as the first company, whatever the test has done with other tokens. The query carries
    // its own "?", and an empty one asks for no bounds at all.
    Json summary(const std::string &query, int expectedStatus = 200)
    {
        const auto answer = client.Get("/api/v1/reports/summary" + query, bearer(token));
        EXPECT_EQ(answer->status, expectedStatus) << query << ": " << answer->body;
        return body(answer);
    }
};

// The figures of a summary, summed by the test from the authority's answers.
struct Sums
{
    long long count = 0;
    // Signed sums by the authority's own key, plus "total". A key that was never added is absent,
    // and json() reads it as 0.
    std::map<std::string, long long> figures;

    // The sign applies to the figures and not to the count: a credit note of 11800 added with -1
    // takes 11800 off the total but still raises the count by one.
    void add(const Json &record, int sign)
    {
        count += 1;
        const auto &submission = record["dgiResponses"]["submission"];
        for (const char *key :
             {"taa", "tab", "tac", "tad", "tae", "taf", "hab", "vab", "had", "vad", "ts", "aib"})
            figures[key] += sign * submission.value(key, 0LL);
        figures["total"] += sign * record["dgiTotal"].get<long long>();
    }

    Json json(bool withCount) const
    {
        // A lookup that does not insert, since operator[] cannot be used on a const map. It also
        // lets an empty Sums give a full object of zeros, which the period without confirmations
        // is compared with.
        const auto at = [this](const char *key) {
            const auto found = figures.find(key);
            return found == figures.end() ? 0LL : found->second;
        };
        Json json = withCount ? Json{{"count", count}} : Json::object();
        json["total"] = at("total");
        // Only groups B and D carry an amount before tax and a VAT; the others have their amount
        // alone. The comparison is on whole objects, so a member more or less makes it fail.
        json["groups"] = {
            {"A", {{"amount", at("taa")}}},
            {"B", {{"amount", at("tab")}, {"beforeTax", at("hab")}, {"vat", at("vab")}}},
            {"C", {{"amount", at("tac")}}},
            {"D", {{"amount", at("tad")}, {"beforeTax", at("had")}, {"vat", at("vad")}}},
            {"E", {{"amount", at("tae")}}},
            {"F", {{"amount", at("taf")}}}};
        json["specificTaxes"] = at("ts");
        json["aib"] = at("aib");
        return json;
    }
};

TEST_F(PeriodSummaryTest, SumsTheConfirmedInvoicesOfThePeriodAndSubtractsCreditNotes)
{
    // Sales over every group, with specific taxes and AIB; credit notes of both kinds.
    auto mixed = sale(TwoCompanies::ifuA,
                      {article("Riz", 1000, 3.0, "A"), article("Huile", 11800, 2.5, "B"),
                       article("Savon", 5900, 1.0, "D"), article("Sucre", 750, 1.0, "E"),
                       article("Lait", 333, 3.0, "F")});
    // Index 1 is "Huile", so the specific tax falls on a group B article.
    mixed["items"][1]["taxSpecific"] = 250;
    mixed["aib"] = "B";
    const auto sale1 = confirmed(token, mixed);
    auto exportSale = sale(TwoCompanies::ifuA, {article("Cajou", 50000, 4.0, "C")});
    exportSale["type"] = "EV";
    const auto sale2 = confirmed(token, exportSale);
    const auto sale3 = confirmed(token, sale(TwoCompanies::ifuA, {article("Eau", 999, 2.0, "B")}));
    auto credit = sale(TwoCompanies::ifuA, {article("Huile", 11800, 1.0, "B")});
    credit["type"] = "FA";
    // The code exists only once the sale is confirmed, so the sale has to go through both steps
    // before its credit note. The note takes back 1 of the 2.5 units sold, 11800 of 29500.
    credit["reference"] = sale1["dgiResponses"]["confirmation"]["codeMECeFDGI"];
    const auto note1 = confirmed(token, credit);
    auto exportCredit = sale(TwoCompanies::ifuA, {article("Cajou", 50000, 1.0, "C")});
    exportCredit["type"] = "EA";
    exportCredit["reference"] = sale2["dgiResponses"]["confirmation"]["codeMECeFDGI"];
    const auto note2 = confirmed(token, exportCredit);
    // Not confirmed, cancelled, or another company's: left out.
    submitted(token, sale(TwoCompanies::ifuA, {article("Pain", 400, 1.0, "A")}));
    // Submitted and then cancelled, unlike "Pain" above, which stays awaiting its confirmation.
    const auto pending =
        submitted(token, sale(TwoCompanies::ifuA, {article("Thé", 600, 1.0, "A")}));
    ASSERT_EQ(cancelInvoice(client, token, pending["id"])->status, 200);
    const auto tokenB = login(client, TwoCompanies::emailB, TwoCompanies::password);
    confirmed(tokenB, sale(TwoCompanies::ifuB, {article("Riz", 7000, 1.0, "A")}));

    Sums fv, ev, fa, ea, gross, creditNotes, net;
    for (const auto *record : {&sale1, &sale3}) {
        fv.add(*record, 1);
        gross.add(*record, 1);
        net.add(*record, 1);
    }
    ev.add(sale2, 1);
    gross.add(sale2, 1);
    net.add(sale2, 1);
    // Credit notes count as positive in their own type and in "creditNotes"; only "net" takes them
    // with a minus.
    fa.add(note1, 1);
    ea.add(note2, 1);
    for (const auto *record : {&note1, &note2}) {
        creditNotes.add(*record, 1);
        net.add(*record, -1);
    }
    // at() throws on a missing key, so this works only for a type that has had at least one
    // invoice added, as all four have here.
    const auto typeJson = [](const Sums &sums) {
        return Json{{"count", sums.count}, {"total", sums.figures.at("total")}};
    };
    // A day on each side keeps the invoices inside the period even if midnight UTC passes while
    // the test runs.
    const auto from = dateFromToday(-1);
    const auto to = dateFromToday(1);
    EXPECT_EQ(summary("?from=" + from + "&to=" + to),
              (Json{{"from", from},
                    {"to", to},
                    {"types",
                     {{"FV", typeJson(fv)},
                      {"EV", typeJson(ev)},
                      {"FA", typeJson(fa)},
                      {"EA", typeJson(ea)}}},
                    {"gross", gross.json(true)},
                    {"creditNotes", creditNotes.json(true)},
                    {"net", net.json(false)}}));
    // The figures are not all nothing: the sums above mean something.
    EXPECT_GT(net.figures.at("vab"), 0);
    // A key missing from the authority's answer is summed as 0 in add(), so these checks also show
    // that the keys read there exist.
    EXPECT_GT(gross.figures.at("ts"), 0);
    EXPECT_GT(gross.figures.at("aib"), 0);

    // Open ends; a period without confirmations.
    EXPECT_EQ(summary("?from=" + from)["net"], net.json(false));
    // Without bounds the whole folder is summed, and it holds only this test's invoices.
    EXPECT_EQ(summary("")["gross"], gross.json(true));
    const auto before = summary("?from=2000-01-01&to=2000-01-31");
    EXPECT_EQ(before["gross"], Sums().json(true));
    EXPECT_EQ(before["types"]["FV"], (Json{{"count", 0}, {"total", 0}}));
}

TEST_F(PeriodSummaryTest, RefusesMalformedPeriodsAndStrangers)
{
    // In turn: a month that does not exist, a date in another format, and a period that ends
    // before it starts.
    for (const char *query :
         {"?from=2024-13-01", "?to=31/01/2024", "?from=2024-02-01&to=2024-01-31"})
        EXPECT_TRUE(summary(query, 400)["error"].is_string()) << query;
    EXPECT_EQ(client.Get("/api/v1/reports/summary")->status, 401);
}

} // namespace
