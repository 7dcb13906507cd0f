// copy-store: a SQLite data folder copied into an empty PostgreSQL database serves the same
// answers, byte for byte, sessions included; a folder that a server has open, and a database
// that holds data, are refused. Against PostgreSQL only (the tests run there when
// FISCADESK_TEST_POSTGRES is set).
#include "support/invoices.h"
#include "support/seed.h"
#include "support/server_process.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// The answers compared before and after the copy.
const std::vector<std::string> readings = {
    "/api/v1/clients",
    "/api/v1/clients?q=eleph",
    "/api/v1/invoices?perPage=100",
    "/api/v1/invoices?perPage=3&page=2",
    "/api/v1/invoices?status=cancelled",
    "/api/v1/invoices?q=acme",
    "/api/v1/invoices/export",
    "/api/v1/reports/summary",
};

std::map<std::string, std::string> answersOf(const ServerProcess &server, const std::string &token)
{
    auto client = server.client();
    std::map<std::string, std::string> answers;
    for (const auto &path : readings) {
        const auto answer = client.Get(path, bearer(token));
        EXPECT_EQ(answer->status, 200) << path << ": " << answer->body;
        answers[path] = answer->body;
    }
    return answers;
}

TEST(CopyStoreTest, ACopiedFolderServesTheSameAnswersAndSessions)
{
    DataFolder target;
    if (!target.databaseUrl())
        GTEST_SKIP() << "copy-store copies into PostgreSQL";
    DataFolder source(std::filesystem::path{});
    TwoCompanies accounts(source);

    // Invoices of every status, written straight into the folder, one of them with a buyer.
    const std::vector<std::string> statuses = {"submitting",
                                               "awaiting_confirmation",
                                               "total_mismatch",
                                               "rejected",
                                               "request_failed",
                                               "submission_uncertain",
                                               "invalid_response",
                                               "configuration_error",
                                               "confirming",
                                               "confirmation_uncertain",
                                               "confirmation_failed",
                                               "confirmed",
                                               "cancellation_uncertain",
                                               "cancellation_failed",
                                               "cancelled"};
    std::vector<SeedInvoice> seeded;
    for (const auto &status : statuses) {
        seeded.emplace_back();
        seeded.back().status = status;
    }
    seeded.back().client = {{"name", "Acme Bénin"}, {"ifu", "3200000000001"}};
    seedDetailedInvoices(source, TwoCompanies::ifuA, seeded);

    std::string token;
    std::map<std::string, std::string> before;
    long long deletedClient = 0;
    {
        ServerProcess server(source);
        auto client = server.client();
        token = login(client, TwoCompanies::emailA, TwoCompanies::password);
        // A sale confirmed through the server, and a credit note for part of it.
        const auto sold = body(submitInvoice(
            client, token, "sale", sale(TwoCompanies::ifuA, {article("Ciment", 9000, 1.0, "A")})));
        const auto confirmed = body(confirmInvoice(client, token, sold["id"], sold["dgiTotal"]));
        ASSERT_EQ(confirmed["status"], "confirmed");
        auto credit = sale(TwoCompanies::ifuA, {article("Ciment", 4000, 1.0, "A")});
        credit["type"] = "FA";
        credit["reference"] = confirmed["dgiResponses"]["confirmation"]["codeMECeFDGI"];
        const auto note = body(submitInvoice(client, token, "note", credit));
        ASSERT_EQ(body(confirmInvoice(client, token, note["id"], note["dgiTotal"]))["status"],
                  "confirmed");
        // Clients, the last one deleted: its id is never given again.
        for (const char *name : {"Société Éléphant", "Boulangerie", "Effacé"}) {
            const auto added = client.Post("/api/v1/clients", bearer(token),
                                           Json{{"name", name}}.dump(), "application/json");
            ASSERT_EQ(added->status, 201);
            deletedClient = body(added)["id"];
        }
        ASSERT_EQ(client.Delete("/api/v1/clients/" + std::to_string(deletedClient), bearer(token))
                      ->status,
                  204);
        before = answersOf(server, token);
        // While a server has the folder open: refused, with nothing written (the copy below
        // finds the database empty).
        const auto whileServing = runServerCommand(
            {"copy-store", "--from", source.path().string(), "--to", *target.databaseUrl()});
        EXPECT_NE(whileServing.exitCode, 0);
        EXPECT_NE(whileServing.err.find("arrêtez le serveur"), std::string::npos)
            << whileServing.err;
        server.stop();
    }

    const auto copied = runServerCommand(
        {"copy-store", "--from", source.path().string(), "--to", *target.databaseUrl()});
    ASSERT_EQ(copied.exitCode, 0) << copied.err;
    // The key that seals the authority tokens goes with the data.
    if (std::filesystem::exists(source.path() / "secrets.key"))
        std::filesystem::copy_file(source.path() / "secrets.key",
                                   target.path() / "shared-secrets.key");

    ServerProcess server(target);
    EXPECT_EQ(answersOf(server, token), before) << "the session and the answers carry over";
    auto client = server.client();
    const auto added = client.Post("/api/v1/clients", bearer(token),
                                   Json{{"name", "Nouveau"}}.dump(), "application/json");
    EXPECT_GT(body(added)["id"].get<long long>(), deletedClient);

    // Into a database that holds data: refused, nothing written.
    const auto again = runServerCommand(
        {"copy-store", "--from", source.path().string(), "--to", *target.databaseUrl()});
    EXPECT_NE(again.exitCode, 0);
    EXPECT_NE(again.err.find("vide"), std::string::npos) << again.err;
    EXPECT_EQ(body(client.Get("/api/v1/clients", bearer(token)))["data"].size(), 3u);
}

} // namespace
