// GET /api/v1/invoices: pages, status filter, record shape and bad parameters.
#include "store/open_store.h"
#include "support/seed.h"
#include "support/server_process.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace {

// Checks what the listing returns for each page, page size and status, by comparing the ids in the
// answers with ids known from seeding or read straight from the store. The fixture seeds its
// invoices before the server member is built, so the server starts on a filled store; ids is
// oldest first, while answers are expected newest first. One larger test does without the fixture:
// it changes statuses directly in the database, before the server starts and again while it runs,
// and walks every page after each change.
class InvoiceListingTest : public ::testing::Test
{
protected:
    DataFolder data;
    TwoCompanies accounts{data};
    // 23 invoices: every fifth one confirmed, the others awaiting confirmation.
    std::vector<long long> ids = [this] {
        std::vector<std::string> statuses;
        for (int i = 0; i < 23; ++i)
            statuses.push_back(i % 5 == 0 ? "confirmed" : "awaiting_confirmation");
        return seedInvoices(data, TwoCompanies::ifuA, statuses);
    }();
    ServerProcess server{data};
    httplib::Client client = server.client();
    std::string token = login(client, TwoCompanies::emailA, TwoCompanies::password);

    // Checks the status before parsing, so a test for refusals passes 400 and gets the error body
    // back.
    Json get(const std::string &query, int expectedStatus = 200)
    {
        const auto result = client.Get("/api/v1/invoices" + query, bearer(token));
        EXPECT_EQ(result->status, expectedStatus) << query;
        return body(result);
    }
    static std::vector<long long> idsOf(const Json &answer)
    {
        std::vector<long long> found;
        for (const auto &record : answer["data"])
            found.push_back(record["id"]);
        return found;
    }
};

TEST_F(InvoiceListingTest, PagesAreNewestFirstWithIntegerPagination)
{
    // 23 invoices at 10 per page make 3 pages, the last one holding 3.
    const auto first = get("?page=1&perPage=10");
    EXPECT_EQ(first["pagination"],
              (Json{{"page", 1}, {"perPage", 10}, {"total", 23}, {"totalPages", 3}}));
    const auto third = get("?page=3&perPage=10");
    EXPECT_EQ(third["pagination"]["page"], 3);

    std::vector<long long> all = idsOf(first);
    for (auto id : idsOf(get("?page=2&perPage=10")))
        all.push_back(id);
    for (auto id : idsOf(third))
        all.push_back(id);
    // The three pages joined must be exactly the seeded ids in reverse, so an invoice repeated or
    // skipped at a page edge fails here, as does a wrong order.
    EXPECT_EQ(all, std::vector<long long>(ids.rbegin(), ids.rend()));

    // A page past the last one is not an error: it answers 200 with an empty list.
    EXPECT_TRUE(get("?page=4&perPage=10")["data"].empty());
    // Defaults: page 1 of 20.
    EXPECT_EQ(get("")["pagination"]["perPage"], 20);
    EXPECT_EQ(get("")["data"].size(), 20u);
    // 100 is the largest page size accepted; 101 is among the refused values further down.
    EXPECT_EQ(get("?page=1&perPage=100")["data"].size(), 23u);
}

TEST_F(InvoiceListingTest, StatusFilterCountsOnlyMatches)
{
    const auto confirmed = get("?page=1&perPage=20&status=confirmed");
    // Of i = 0 to 22, those divisible by 5 are 0, 5, 10, 15 and 20, hence five matches. The total
    // counts the matches, not the company's 23 invoices.
    EXPECT_EQ(confirmed["pagination"]["total"], 5);
    EXPECT_EQ(confirmed["pagination"]["totalPages"], 1);
    for (const auto &record : confirmed["data"])
        EXPECT_EQ(record["status"], "confirmed");
    EXPECT_EQ(idsOf(confirmed),
              (std::vector<long long>{ids[20], ids[15], ids[10], ids[5], ids[0]}));

    // With no match there are 0 pages, yet the answer still gives page 1 and an empty array, not
    // null.
    const auto none = get("?page=1&perPage=20&status=cancelled");
    EXPECT_EQ(none["pagination"],
              (Json{{"page", 1}, {"perPage", 20}, {"total", 0}, {"totalPages", 0}}));
    EXPECT_TRUE(none["data"].is_array());
}

TEST(InvoiceListingPagesTest, EveryPageOfAStatusIsRightAcrossThousandsOfInvoices)
{
    DataFolder data;
    TwoCompanies accounts(data);
    // Statuses repeat every three invoices, so company A's 1200 split into 400 of each before the
    // updates below.
    const auto statusOf = [](int i) {
        return i % 3 == 0 ? "confirmed" : i % 3 == 1 ? "awaiting_confirmation" : "cancelled";
    };
    // Company A's invoices, with a run of company B's among them; then some change status.
    const auto seedRun = [&](const char *ifu, int from, int count) {
        std::vector<std::string> statuses;
        for (int i = from; i < from + count; ++i)
            statuses.push_back(statusOf(i));
        seedInvoices(data, ifu, statuses);
    };
    // B's 300 invoices go in between A's 700 and 500, so A's ids have a gap and a count that took
    // in B's rows would be wrong. The second run of A starts at 700 to carry on the same cycle of
    // statuses.
    seedRun(TwoCompanies::ifuA, 0, 700);
    seedRun(TwoCompanies::ifuB, 0, 300);
    seedRun(TwoCompanies::ifuA, 700, 500);
    const auto database = openStore(data.databaseUrl(), data.database());
    // Changes the status of some invoices in the store, and gives company A's ids newest first,
    // by status ("" for every status).
    const auto change = [&](const char *update) {
        auto connection = database->connection();
        connection->execute(update);
        // The expected lists come from the store after the update, not from the seeded statuses,
        // because the updates pick rows by id.
        std::map<std::string, std::vector<long long>> expected;
        auto rows = connection->prepare(
            "SELECT status, invoices.id FROM invoices JOIN companies ON companies.id = company_id "
            "WHERE companies.ifu = ? ORDER BY invoices.id DESC");
        rows.bind(1, TwoCompanies::ifuA);
        while (rows.step()) {
            expected[rows.text(0)].push_back(rows.int64(1));
            // Each row is filed twice, under its status and under "", so one map serves both the
            // filtered walks and the unfiltered one.
            expected[""].push_back(rows.int64(1));
        }
        return expected;
    };
    // Runs before the server starts. It breaks the regular cycle of three and leaves groups of
    // unequal size. It touches B's rows as well, which the query above leaves out.
    auto expected = change("UPDATE invoices SET status = 'cancelled' "
                           "WHERE id % 7 = 0 AND status = 'confirmed'");
    ServerProcess server(data);
    auto client = server.client();
    const auto token = login(client, TwoCompanies::emailA, TwoCompanies::password);
    // Captures expected by reference, so the second walk compares with the map as reassigned after
    // the second update.
    const auto walkEveryPage = [&] {
        for (const auto &[status, ids] : expected) {
            // The two sizes end differently: A's 1200 invoices fill exactly 12 pages of 100, while
            // at 37 per page they take 32 full pages and a last one of 16.
            for (const int perPage : {100, 37}) {
                SCOPED_TRACE(status + ", " + std::to_string(perPage) + " per page");
                std::vector<long long> listed;
                for (int page = 1;; ++page) {
                    const auto answer = body(client.Get(
                        "/api/v1/invoices?" + (status.empty() ? "" : "status=" + status + "&")
                            + "perPage=" + std::to_string(perPage)
                            + "&page=" + std::to_string(page),
                        bearer(token)));
                    // A failed ASSERT returns from the lambda only, which is why the lambda
                    // returns nothing; it ends this walk, not the test.
                    ASSERT_EQ(answer["pagination"]["total"], ids.size());
                    // The loop has no other normal end than the empty page after the last one, so
                    // that page is checked in each walk too.
                    if (answer["data"].empty())
                        break;
                    for (const auto &record : answer["data"])
                        listed.push_back(record["id"]);
                }
                EXPECT_EQ(listed, ids);
            }
        }
    };
    walkEveryPage();
    // Changed while serving: the counts that the server keeps of them follow at once.
    expected = change("UPDATE invoices SET status = 'confirmed' "
                      "WHERE id % 11 = 0 AND status = 'awaiting_confirmation'");
    // The server has already counted each status during the first walk, so a count kept from then
    // and not refreshed would show up as a wrong total.
    walkEveryPage();
}

TEST_F(InvoiceListingTest, RecordsHaveTheClientShape)
{
    // The newest invoice is i = 22, which still awaits confirmation. Its record must have the
    // confirmedAt key all the same, so clients find the same keys whatever the status.
    const auto record = get("?page=1&perPage=1")["data"][0];
    // Collected into a vector so that the order of the keys is compared as well as their names.
    std::vector<std::string> keys;
    for (const auto &[key, value] : record.items())
        keys.push_back(key);
    EXPECT_EQ(
        keys,
        (std::vector<std::string>{"id", "type", "status", "createdAt", "confirmedAt", "companyName",
                                  "ifu", "dgiUid", "estimatedTotal", "dgiTotal", "reconciliation",
                                  "request", "dgiResponses", "creditedTotal"}));
    EXPECT_EQ(record["type"], "FV"); // a sale: with the sum of its confirmed credit notes
    EXPECT_TRUE(record["id"].is_number_integer());
    EXPECT_TRUE(std::regex_match(record["createdAt"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    EXPECT_EQ(record["companyName"], "Société A");
    EXPECT_EQ(record["ifu"], TwoCompanies::ifuA);
    EXPECT_TRUE(record["estimatedTotal"].is_number_integer());
    EXPECT_TRUE(record["request"]["items"].is_array());
    EXPECT_TRUE(record["dgiResponses"].is_object());
}

TEST_F(InvoiceListingTest, BadPagingParametersAre400)
{
    // The values sit just outside the range (0 and 101), overflow 64 bits (twenty nines), or begin
    // with a valid number, such as "2x" and "1.5", which a parser that stops at the first odd
    // character would accept. An empty value is refused too and does not fall back to the default.
    for (const char *query : {"?page=0", "?page=-1", "?page=abc", "?page=", "?page=1.5", "?page=2x",
                              "?page=99999999999999999999", "?perPage=0", "?perPage=101",
                              "?perPage=ten", "?perPage=-5", "?page=1&perPage="}) {
        const auto answer = get(query, 400);
        EXPECT_TRUE(answer["error"].is_string()) << query;
    }
    // Still answering afterwards.
    EXPECT_EQ(get("?page=1&perPage=100")["data"].size(), 23u);
}

} // namespace
