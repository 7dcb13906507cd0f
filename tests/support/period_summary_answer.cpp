/*
 * Builds a fixed period summary in which the figures agree with each other, so that a test can
 * compare what is displayed with known sums.
 */
#include "period_summary_answer.h"

namespace {

// The six groups, B and D with their amount before tax and their VAT at 18 %.
Json groups(qint64 a, qint64 b, qint64 c)
{
    // The VAT is what remains after the integer division, so the two parts add up to the amount
    // even when the division is not exact: 2360000 gives 2000000 and 360000.
    const auto withVat = [](qint64 amount) {
        return Json{{"amount", amount},
                    {"beforeTax", amount * 100 / 118},
                    {"vat", amount - amount * 100 / 118}};
    };
    return Json{{"A", {{"amount", a}}}, {"B", withVat(b)},      {"C", {{"amount", c}}},
                {"D", withVat(0)},      {"E", {{"amount", 0}}}, {"F", {{"amount", 0}}}};
}

} // namespace

Json periodSummaryAnswer()
{
    // A figure changed here has to be carried through the sections. Gross is FV plus EV: 2950000 +
    // 400000 = 3350000, which is also its groups, 2910000, plus 5000 and 435000. Net is gross less
    // the credit notes: 3350000 - 59000 = 3291000, with group B going from 2360000 to 2301000.
    return Json{{"from", "2024-03-01"},
                {"to", "2024-03-31"},
                {"types",
                 {{"FV", {{"count", 41}, {"total", 2950000}}},
                  {"EV", {{"count", 2}, {"total", 400000}}},
                  {"FA", {{"count", 1}, {"total", 59000}}},
                  {"EA", {{"count", 0}, {"total", 0}}}}},
                {"gross",
                 {{"count", 43},
                  {"total", 3350000},
                  {"groups", groups(150000, 2360000, 400000)},
                  {"specificTaxes", 5000},
                  {"aib", 435000}}},
                {"creditNotes",
                 {{"count", 1},
                  {"total", 59000},
                  {"groups", groups(0, 59000, 0)},
                  {"specificTaxes", 0},
                  {"aib", 0}}},
                {"net",
                 {{"total", 3291000},
                  {"groups", groups(150000, 2301000, 400000)},
                  {"specificTaxes", 5000},
                  {"aib", 435000}}}};
}
