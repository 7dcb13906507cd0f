// Two companies on one server never see or touch each other's data.
#include "support/seed.h"
#include "support/server_process.h"

#include <gtest/gtest.h>

namespace {

// Gives company A two invoices and a client, then lists, searches, changes and deletes with
// company B's token, and finally checks that A's client is as it was.
TEST(TenancyTest, CompaniesSeeOnlyTheirOwnClientsAndInvoices)
{
    DataFolder data;
    TwoCompanies accounts(data);
    // Without data of A's in the database, the empty lists that B gets below would prove nothing.
    seedInvoices(data, TwoCompanies::ifuA, {"confirmed", "awaiting_confirmation"});
    ServerProcess server(data);
    auto client = server.client();
    const auto tokenA = login(client, TwoCompanies::emailA, TwoCompanies::password);
    const auto tokenB = login(client, TwoCompanies::emailB, TwoCompanies::password);

    const auto created = client.Post("/api/v1/clients", bearer(tokenA),
                                     R"({"name":"Client de A","ifu":"","contact":"","address":""})",
                                     "application/json");
    // The id used for B's attempts is read from this answer, so the test cannot go on without it.
    ASSERT_EQ(created->status, 201);
    const auto idA = std::to_string(body(created)["id"].get<long long>());

    EXPECT_EQ(body(client.Get("/api/v1/clients", bearer(tokenB)))["data"], Json::array());
    // The search text matches the name of A's client, so an empty answer shows that the search is
    // limited to the company as well as the plain list.
    EXPECT_EQ(body(client.Get("/api/v1/clients?q=Client", bearer(tokenB)))["data"], Json::array());
    const auto invoicesB = body(client.Get("/api/v1/invoices?page=1&perPage=20", bearer(tokenB)));
    EXPECT_EQ(invoicesB["data"], Json::array());
    EXPECT_EQ(invoicesB["pagination"]["total"], 0);
    // A does see both seeded invoices, so B's total of 0 comes from the separation and not from an
    // empty table.
    EXPECT_EQ(body(client.Get("/api/v1/invoices", bearer(tokenA)))["pagination"]["total"], 2);

    // Another company's id answers exactly like an id that does not exist.
    const std::string missing = "999999";
    // The same body goes to both ids, which leaves the id as the one difference between the two
    // requests.
    const std::string update = R"({"name":"Volé"})";
    const auto foreignPut =
        client.Put("/api/v1/clients/" + idA, bearer(tokenB), update, "application/json");
    const auto missingPut =
        client.Put("/api/v1/clients/" + missing, bearer(tokenB), update, "application/json");
    const auto foreignDelete = client.Delete("/api/v1/clients/" + idA, bearer(tokenB));
    const auto missingDelete = client.Delete("/api/v1/clients/" + missing, bearer(tokenB));
    for (const auto *pair : {&foreignPut, &foreignDelete})
        EXPECT_EQ((*pair)->status, 404);
    // The bodies are compared along with the statuses, since a different message would be enough
    // to tell B that the id exists in another company.
    EXPECT_EQ(foreignPut->status, missingPut->status);
    EXPECT_EQ(foreignPut->body, missingPut->body);
    EXPECT_EQ(foreignDelete->status, missingDelete->status);
    EXPECT_EQ(foreignDelete->body, missingDelete->body);

    // A's client is untouched.
    const auto listA = body(client.Get("/api/v1/clients", bearer(tokenA)))["data"];
    // A deletion that went through would leave the list empty, and a change would show the other
    // name. The size is asserted first because the next line reads element 0.
    ASSERT_EQ(listA.size(), 1u);
    EXPECT_EQ(listA[0]["name"], "Client de A");
}

} // namespace
