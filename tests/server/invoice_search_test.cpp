// GET /api/v1/invoices with "q", "from", "to" and "type": what each combination lists, in the
// server's time zone, and the refusal of malformed values; GET /api/v1/server-info, which tells
// a client that the server has them.
#include "support/seed.h"
#include "support/server_process.h"
#include "support/signed_in_test.h"

#include <gtest/gtest.h>

namespace {

// The server runs at UTC+1 all year round, so that the edges of a local day are not those of
// a UTC day.
const std::vector<std::string> porteNovo = {"--time-zone", "Africa/Porto-Novo"};

const Json epicerie = {{"name", "Épicerie Zoé"}, {"ifu", "3201234567001"}};

class InvoiceSearchTest : public ::testing::Test
{
protected:
    DataFolder data;
    TwoCompanies accounts{data};
    // Company A's invoices, oldest first (local times in comments), then one of company B's
    // that no search of A's may find.
    std::vector<long long> ids = [this] {
        auto ids = seedDetailedInvoices(
            data, TwoCompanies::ifuA,
            {
                // 4 March 23:59:59
                {"confirmed", "FV", "2024-03-04T22:59:59Z", epicerie, "ABCD1234EFGH5678IJKL9012"},
                // 5 March 00:00:00
                {"confirmed",
                 "FV",
                 "2024-03-04T23:00:00Z",
                 {{"name", "Boulangerie du Port"}, {"ifu", "3201234567002"}},
                 "ZZZZ1111YYYY2222XXXX3333"},
                // 5 March 23:59:59
                {"confirmed", "FA", "2024-03-05T22:59:59Z", epicerie, "QQQQ4444RRRR5555SSSS6666"},
                // 6 March 00:00:00
                {"awaiting_confirmation",
                 "EV",
                 "2024-03-05T23:00:00Z",
                 {{"name", "EPICERIE ZOE Export"}, {"ifu", "3201234567003"}}},
                // 1 April 00:30
                {"cancelled", "FV", "2024-03-31T23:30:00Z"},
                // 15 April
                {"confirmed", "EA", "2024-04-15T10:00:00Z", epicerie, "TTTT7777UUUU8888VVVV9999"},
            });
        seedDetailedInvoices(
            data, TwoCompanies::ifuB,
            {{"confirmed", "FV", "2024-03-05T10:00:00Z", epicerie, "ABCD1234EFGH5678IJKL0000"}});
        return ids;
    }();
    ServerProcess server{data, porteNovo};
    httplib::Client client = server.client();
    std::string token = login(client, TwoCompanies::emailA, TwoCompanies::password);

    Json get(const std::string &query, int expectedStatus)
    {
        const auto result = client.Get("/api/v1/invoices?" + query, bearer(token));
        EXPECT_EQ(result->status, expectedStatus) << query << ": " << result->body;
        return body(result);
    }
};

TEST_F(InvoiceSearchTest, FiltersCombineWithEachOtherWithTheStatusAndWithPages)
{
    struct Case
    {
        std::string query;
        std::vector<int> expected; // positions in `ids`, newest first
    };
    const std::vector<Case> cases = {
        // Part of a code, a whole code in another case; company B's code is never found.
        {"q=ABCD1234", {0}},
        {"q=abcd1234efgh5678ijkl9012", {0}},
        {"q=%20%20qqqq4444%20", {2}},
        // The buyer's name, with or without its accents, in any case.
        {"q=epicerie", {5, 3, 2, 0}},
        {"q=%C3%89picerie%20Zo%C3%A9", {5, 3, 2, 0}},
        {"q=%C3%89PICERIE%20ZO%C3%89%20export", {3}},
        {"q=boulang", {1}},
        {"q=zo", {5, 3, 2, 0}}, // shorter than the trigram index
        // The buyer's IFU, whole or in part.
        {"q=3201234567002", {1}},
        {"q=67003", {3}},
        // The id, after "#".
        {"q=%23" + std::to_string(ids[4]), {4}},
        // Nothing in a search is syntax: quotes, wildcards, operators.
        {"q=%22", {}},
        {"q=%25", {}},
        {"q=_", {}},
        {"q=epi*", {}},
        {"q=epicerie%20OR%20boulangerie", {}},
        {"q=nulle%20part", {}},
        // Holding every trigram of a search is not holding the search.
        {"q=epicerie%20epicerie", {}},
        // Local days, both ends included.
        {"from=2024-03-05&to=2024-03-05", {2, 1}},
        {"to=2024-03-04", {0}},
        {"from=2024-03-06", {5, 4, 3}},
        {"from=2024-04-01&to=2024-04-01", {4}},
        {"from=2024-03-05&to=2024-03-31", {3, 2, 1}},
        // Types.
        {"type=FA", {2}},
        {"type=EV", {3}},
        // Combined with each other and with the status.
        {"type=FV&status=confirmed", {1, 0}},
        {"q=epicerie&status=confirmed", {5, 2, 0}},
        {"q=epicerie&from=2024-03-05&to=2024-03-31", {3, 2}},
        {"q=epicerie&type=EV", {3}},
        {"q=epicerie&type=FV&status=confirmed&from=2024-03-01&to=2024-03-31", {0}},
        {"status=cancelled&from=2024-03-01&to=2024-03-31", {}},
        // Empty values filter nothing.
        {"q=&from=&to=&type=&status=", {5, 4, 3, 2, 1, 0}},
    };
    for (const auto &c : cases) {
        const auto answer = get(c.query, 200);
        std::vector<long long> expected;
        for (const int position : c.expected)
            expected.push_back(ids[static_cast<std::size_t>(position)]);
        std::vector<long long> listed;
        for (const auto &record : answer["data"])
            listed.push_back(record["id"]);
        EXPECT_EQ(listed, expected) << c.query;
        EXPECT_EQ(answer["pagination"]["total"], expected.size()) << c.query;
    }

    // Pages of a search: the total is that of the search.
    const auto second = get("q=epicerie&perPage=3&page=2", 200);
    EXPECT_EQ(second["pagination"],
              (Json{{"page", 2}, {"perPage", 3}, {"total", 4}, {"totalPages", 2}}));
    ASSERT_EQ(second["data"].size(), 1u);
    EXPECT_EQ(second["data"][0]["id"], ids[0]);
}

TEST_F(InvoiceSearchTest, MalformedValuesAre400WithAFrenchMessage)
{
    for (const std::string &query : std::vector<std::string>{
             "type=XX", "type=fv", "from=2024-3-5", "from=2024-02-30", "from=05/03/2024",
             "to=2024-03-05T00:00", "to=demain", "from=2024-03-06&to=2024-03-05", "status=inconnu",
             "q=" + std::string(101, 'a'), "page=0&q=epicerie"}) {
        const auto answer = get(query, 400);
        ASSERT_TRUE(answer["error"].is_string()) << query;
        const auto message = answer["error"].get<std::string>();
        EXPECT_TRUE(message.starts_with("Paramètre « ") || message.starts_with("Période invalide"))
            << query << ": " << message;
    }
    // 100 characters are a search like any other.
    EXPECT_EQ(get("q=" + std::string(100, 'a'), 200)["pagination"]["total"], 0);
}

using ServerInfoTest = SignedInTest;

TEST_F(ServerInfoTest, NamesTheVersionAndTheFeaturesToSignedInUsersOnly)
{
    const auto info = body(client.Get("/api/v1/server-info", bearer(token)));
    EXPECT_EQ(info["version"], FISCADESK_VERSION);
    EXPECT_EQ(info["features"],
              (Json{"invoice-search", "invoice-period", "invoice-type", "period-summary",
                    "invoice-export-csv"}));
    EXPECT_EQ(client.Get("/api/v1/server-info")->status, 401);
}

} // namespace
