// A database written by an older server is brought up to date with its data, and from then on
// ids are never given again.
#include "support/server_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sqlite3.h>
#include <sstream>

namespace {

// Runs SQL on the data folder's database, as it stands, without the server.
void execute(const DataFolder &data, const std::string &sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(data.database().c_str(), &db), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

// Writes the SQL of a data file into the data folder's database.
void restore(const DataFolder &data, const std::string &name)
{
    std::ifstream file(std::string(FISCADESK_SERVER_TEST_DATA) + "/" + name);
    std::stringstream sql;
    sql << file.rdbuf();
    ASSERT_FALSE(sql.str().empty()) << name;
    execute(data, sql.str());
}

TEST(MigrationTest, ASchema2DatabaseKeepsItsDataAndNeverGivesAnIdAgain)
{
    if (onPostgres())
        GTEST_SKIP() << "the SQLite file's own";
    DataFolder data;
    restore(data, "schema_2.sql");
    // The first invoice, confirmed for a buyer before search texts and figures were kept.
    execute(data, R"sql(
UPDATE invoices SET status = 'confirmed', confirmed_at = '2026-12-16T15:08:00Z',
    request = json_set(request, '$.client', json_object('name', 'Épicerie Zoé')),
    dgi_responses = json_set(dgi_responses, '$.confirmation',
                             json_object('codeMECeFDGI', 'ABCDEFGHIJKLMNOPQRSTUVWX'))
WHERE id = 1;
)sql");
    ServerProcess server(data, {"--time-zone", "Etc/UTC"});
    auto client = server.client();
    const auto token = login(client, TwoCompanies::emailA, TwoCompanies::password);

    const auto clients = body(client.Get("/api/v1/clients", bearer(token)));
    EXPECT_EQ(clients["data"], Json::parse(R"([
        {"id": 1, "name": "Alpha", "ifu": "", "contact": "", "address": ""},
        {"id": 3, "name": "Charlie", "ifu": "", "contact": "", "address": ""}])"));
    EXPECT_EQ(body(client.Get("/api/v1/clients?q=char", bearer(token)))["data"].size(), 1u);
    const auto added = body(
        client.Post("/api/v1/clients", bearer(token), R"({"name":"Delta"})", "application/json"));
    EXPECT_EQ(added["id"], 4);
    ASSERT_EQ(client.Delete("/api/v1/clients/4", bearer(token))->status, 204);
    EXPECT_EQ(body(client.Post("/api/v1/clients", bearer(token), R"({"name":"Echo"})",
                               "application/json"))["id"],
              5);

    // The invoice that older servers could not read back is listed, its envelope as a text.
    const auto listed = client.Get("/api/v1/invoices", bearer(token));
    ASSERT_EQ(listed->status, 200) << listed->body;
    const auto invoices = body(listed)["data"];
    ASSERT_EQ(invoices.size(), 2u);
    EXPECT_TRUE(invoices[0]["request"].is_string());
    EXPECT_EQ(invoices[1]["request"]["items"][0]["name"], "Eau");
    EXPECT_EQ(body(listed)["pagination"]["total"], 2);

    // Found by its buyer and its code, and summed with its figures.
    for (const char *query : {"?q=epicerie%20zoe", "?q=ab", "?q=ghijkl"}) {
        const auto found = body(client.Get(std::string("/api/v1/invoices") + query, bearer(token)));
        ASSERT_EQ(found["data"].size(), 1u) << query;
        EXPECT_EQ(found["data"][0]["id"], 1) << query;
    }
    const auto summary =
        body(client.Get("/api/v1/reports/summary?from=2026-12-16&to=2026-12-16", bearer(token)));
    EXPECT_EQ(summary["gross"]["count"], 1);
    EXPECT_EQ(summary["gross"]["groups"]["A"]["amount"], 500);
    EXPECT_EQ(summary["gross"]["total"], 500);
}

} // namespace
