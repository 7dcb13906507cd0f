// The built-in simulator's tax rules, as its figures come back through a submission.
#include "support/invoices.h"
#include "support/signed_in_test.h"

#include <gtest/gtest.h>

namespace {

using TaxRulesTest = SignedInTest;

// The tax is for the whole line, not for each unit: 25 on two units of 500 adds 25 to the total,
// not 50.
Json withSpecificTax(Json item, long long tax)
{
    item["taxSpecific"] = tax;
    return item;
}

// Submits each case as an invoice of its own, then compares the returned figures, both totals and
// the status that follows from them.
TEST_F(TaxRulesTest, FiguresFollowTheRulesForEveryGroupTaxAndRounding)
{
    struct Case
    {
        const char *what;
        Json items;
        const char *aib; // none when null
        Json figures;    // the figures that are not 0
        // The total expected before the authority's answer. It differs from the figures' total in
        // the case of halves only: 2497 + 499 + 2497 = 5493, each line cut down, against 2498 +
        // 500 + 2498 = 5496, each rounded up.
        long long estimated;
    };
    const Json everyGroup = {article("A", 1000, 1.0, "A"), article("B", 1180, 1.0, "B"),
                             article("C", 300, 1.0, "C"),  article("D", 2360, 1.0, "D"),
                             article("E", 200, 1.0, "E"),  article("F", 100, 1.0, "F")};
    // Prices include VAT: 1180 in group B splits into 1000 before tax and 180 of VAT, and 2360 in
    // group D into 2000 and 360.
    const Json everyGroupFigures = {{"taa", 1000}, {"tab", 1180}, {"tac", 300},  {"tad", 2360},
                                    {"tae", 200},  {"taf", 100},  {"hab", 1000}, {"vab", 180},
                                    {"had", 2000}, {"vad", 360}};
    // Works on a copy, so the figures shared by the three cases with every group stay as they are.
    const auto plus = [](Json figures, const Json &more) {
        figures.update(more);
        return figures;
    };
    // How the less obvious figures come about: 100 / 1.18 = 84.75 gives 85 before tax, and the VAT
    // is the remaining 15. The AIB base of every group is 1000 + 1000 + 300 + 2000 + 200 + 100 =
    // 4600, hence 46 at 1 % and 230 at 5 %. With specific taxes the base is 1000 + 2000 = 3000,
    // hence 30, and the total is 3360 + 175 + 30 = 3565. An AIB of 2.5 on 250 becomes 3.
    const Case cases[] = {
        {"groups A to F, VAT of 18 % in B and D only", everyGroup, nullptr,
         plus(everyGroupFigures, {{"total", 5140}}), 5140},
        {"VAT parts rounded to the nearest franc",
         {article("B", 100, 1.0, "B"), article("D", 2500, 1.0, "D")},
         nullptr,
         {{"tab", 100},
          {"hab", 85},
          {"vab", 15},
          {"tad", 2500},
          {"had", 2119},
          {"vad", 381},
          {"total", 2600}},
         2600},
        {"each article rounded on its own, halves away from zero",
         {article("A", 999, 2.5, "A"), article("A", 333, 1.5, "A"), article("F", 999, 2.5, "F")},
         nullptr,
         {{"taa", 2998}, {"taf", 2498}, {"total", 5496}},
         5493},
        {"specific taxes in the total, not in the AIB base",
         {withSpecificTax(article("A", 500, 2.0, "A"), 25),
          withSpecificTax(article("B", 2360, 1.0, "B"), 150)},
         "A",
         {{"taa", 1000},
          {"tab", 2360},
          {"hab", 2000},
          {"vab", 360},
          {"ts", 175},
          {"aib", 30},
          {"total", 3565}},
         3565},
        {"AIB A: 1 % of every group before tax", everyGroup, "A",
         plus(everyGroupFigures, {{"aib", 46}, {"total", 5186}}), 5186},
        {"AIB B: 5 % of every group before tax", everyGroup, "B",
         plus(everyGroupFigures, {{"aib", 230}, {"total", 5370}}), 5370},
        {"AIB half rounded up",
         {article("A", 250, 1.0, "A")},
         "A",
         {{"taa", 250}, {"aib", 3}, {"total", 253}},
         253},
    };
    // All cases go to the same server and company, so each is submitted under its own key: tax-1,
    // tax-2 and so on.
    int key = 0;
    for (const auto &c : cases) {
        auto envelope = sale(TwoCompanies::ifuA, c.items);
        if (c.aib)
            envelope["aib"] = c.aib;
        const auto result = submitInvoice(client, token, "tax-" + std::to_string(++key), envelope);
        ASSERT_EQ(result->status, 202) << c.what << ": " << result->body;
        const auto invoice = body(result);
        const auto &figures = invoice["dgiResponses"]["submission"];
        // A figure absent from the answer reads as null, which is not equal to 0, so the server
        // has to send even the zero figures. One absent from the case is expected to be 0.
        for (const char *name : {"taa", "tab", "tac", "tad", "tae", "taf", "hab", "vab", "had",
                                 "vad", "ts", "aib", "total"})
            EXPECT_EQ(figures.value(name, Json()), Json(c.figures.value(name, 0)))
                << c.what << ": " << name;
        EXPECT_EQ(invoice["dgiTotal"], c.figures.at("total")) << c.what;
        EXPECT_EQ(invoice["estimatedTotal"], c.estimated) << c.what;
        // An invoice can wait for confirmation only when both totals agree; a gap of 3, as between
        // 5493 and 5496, is enough for a mismatch.
        const std::string status =
            c.estimated == c.figures.at("total") ? "awaiting_confirmation" : "total_mismatch";
        EXPECT_EQ(invoice["status"], status) << c.what;
    }
}

} // namespace
