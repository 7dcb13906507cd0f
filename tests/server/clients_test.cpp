// The client directory: create, update, delete, search and validation.
#include "support/signed_in_test.h"
#include "support/texts.h"

#include <gtest/gtest.h>

namespace {

// Exercises the client directory over HTTP: each test posts records and reads them back through
// the same path, so it judges the server's answers and not how they are stored. The helpers build
// on each other: create posts a record with the session's token, list reads the collection with or
// without a search, and names reduces a listing to its names in the order received. The tests
// compare whole listings and sizes, so they need a directory that is empty at the start.
class ClientsTest : public SignedInTest
{
protected:
    httplib::Result create(const Json &record)
    {
        return client.Post("/api/v1/clients", bearer(token), record.dump(), "application/json");
    }
    // An empty query leaves out the q parameter altogether. A query made of spaces is not empty
    // here and is sent as it is, which the search test relies on.
    Json list(const std::string &query = {})
    {
        const std::string path = query.empty()
            ? "/api/v1/clients"
            : "/api/v1/clients?q=" + httplib::detail::encode_query_param(query);
        const auto result = client.Get(path, bearer(token));
        EXPECT_EQ(result->status, 200);
        return body(result)["data"];
    }
    std::vector<std::string> names(const std::string &query)
    {
        std::vector<std::string> found;
        for (const auto &record : list(query))
            found.push_back(record["name"]);
        return found;
    }
};

TEST_F(ClientsTest, CreateUpdateDeleteRoundTrip)
{
    const auto created = create({{"name", "  Boutique Ali  "},
                                 {"ifu", " 3201234567890 "},
                                 {"contact", "+229 97 00 00 00"},
                                 {"address", ""}});
    ASSERT_EQ(created->status, 201);
    auto record = body(created);
    ASSERT_TRUE(record["id"].is_number_integer());
    const auto id = std::to_string(record["id"].get<long long>());
    // The whole object is compared, so a field added to the answer makes this fail until it is
    // listed here. Name and IFU must have lost the spaces they were sent with.
    EXPECT_EQ(record,
              (Json{{"id", record["id"]},
                    {"name", "Boutique Ali"},
                    {"ifu", "3201234567890"},
                    {"contact", "+229 97 00 00 00"},
                    {"address", ""}}));
    EXPECT_EQ(list(), Json::array({record}));

    const auto updated = client.Put("/api/v1/clients/" + id, bearer(token),
                                    Json{{"name", "Boutique Ali & Fils"},
                                         {"ifu", ""},
                                         {"contact", ""},
                                         {"address", "Porto-Novo"}}
                                        .dump(),
                                    "application/json");
    ASSERT_EQ(updated->status, 200);
    EXPECT_EQ(body(updated)["name"], "Boutique Ali & Fils");
    EXPECT_EQ(body(updated)["id"], record["id"]);
    EXPECT_EQ(list()[0]["address"], "Porto-Novo");

    const auto removed = client.Delete("/api/v1/clients/" + id, bearer(token));
    EXPECT_EQ(removed->status, 204);
    EXPECT_TRUE(removed->body.empty());
    EXPECT_TRUE(list().empty());
    // Gone: a second delete and an update are 404 with a JSON error.
    for (const auto &again : {client.Delete("/api/v1/clients/" + id, bearer(token)),
                              client.Put("/api/v1/clients/" + id, bearer(token), R"({"name":"X"})",
                                         "application/json")}) {
        EXPECT_EQ(again->status, 404);
        EXPECT_TRUE(body(again)["error"].is_string());
    }
}

// Most of the searched words stand in one record and one field, so a hit shows which field was
// looked at: Hélène is in a contact, Église in an address. Cotonou is in two addresses, to give
// more than one result.
TEST_F(ClientsTest, SearchIgnoresCaseAndAccentsAcrossEveryField)
{
    create({{"name", "Épicerie Zoé"}, {"ifu", ""}, {"contact", ""}, {"address", "Cotonou"}});
    create({{"name", "Garage Central"},
            {"ifu", "3201234567890"},
            {"contact", "Mme Hélène"},
            {"address", "Parakou"}});
    create({{"name", "Pharmacie"},
            {"ifu", ""},
            {"contact", "97 11 22 33"},
            {"address", "Rue de l'Église, Cotonou"}});

    EXPECT_EQ(names("epicerie zoe"), std::vector<std::string>{"Épicerie Zoé"});
    EXPECT_EQ(names("ÉPICERIE"), std::vector<std::string>{"Épicerie Zoé"});
    EXPECT_EQ(names("helene"), std::vector<std::string>{"Garage Central"}); // contact
    // These digits lie in the middle of 3201234567890, so a search matching just the beginning of
    // a field would miss them.
    EXPECT_EQ(names("456789"), std::vector<std::string>{"Garage Central"}); // IFU
    EXPECT_EQ(names("eglise"), std::vector<std::string>{"Pharmacie"});      // address
    EXPECT_EQ(names("cotonou"), (std::vector<std::string>{"Épicerie Zoé", "Pharmacie"}));
    EXPECT_EQ(names("  parakou  "), std::vector<std::string>{"Garage Central"});
    EXPECT_TRUE(names("introuvable").empty());
    // Characters that mean something to SQL patterns are plain text here.
    EXPECT_TRUE(names("%").empty());
    // As a wildcard of LIKE this would stand for any one character and bring back all three
    // records; none of them contains an underscore.
    EXPECT_TRUE(names("_").empty());
    EXPECT_TRUE(names("' OR 1=1 --").empty());
    // A search for blanks counts as no search: all three records come back, not none.
    EXPECT_EQ(list("   ").size(), 3u);
}

// One record is renamed and then deleted while Garage Central stays as a control. Querying after
// each change shows both old text that can still be found and new text that cannot.
TEST_F(ClientsTest, SearchFollowsEditsAndDeletesForShortAndLongQueries)
{
    using Names = std::vector<std::string>;
    const Names shop = {"Épicerie Zoé"};
    const Names hardware = {"Quincaillerie Kpèdé"};
    const Names garage = {"Garage Central"};
    const auto created = create(
        {{"name", "Épicerie Zoé"}, {"ifu", ""}, {"contact", "Mme Hélène"}, {"address", "Cotonou"}});
    ASSERT_EQ(created->status, 201);
    const auto id = std::to_string(body(created)["id"].get<long long>());
    ASSERT_EQ(create({{"name", "Garage Central"}, {"address", "Parakou"}})->status, 201);

    // Queries of one and two characters are matched apart from the longer ones.
    const std::pair<const char *, Names> beforeEdit[] = {
        {"zoe", shop}, {"helene", shop}, {"zo", shop}, {"OÉ", shop},   {"z", shop},
        {"kpede", {}}, {"kp", {}},       {"q", {}},    {"ga", garage},
    };
    // OÉ is found inside Zoé because both fold to oe, so a two-character query also matches in the
    // middle of a word, whatever its case.
    for (const auto &[query, expected] : beforeEdit)
        EXPECT_EQ(names(query), expected) << "before the edit: " << query;

    const auto edited = client.Put("/api/v1/clients/" + id, bearer(token),
                                   Json{{"name", "Quincaillerie Kpèdé"},
                                        {"ifu", ""},
                                        {"contact", "M. Koffi"},
                                        {"address", "Porto-Novo"}}
                                       .dump(),
                                   "application/json");
    ASSERT_EQ(edited->status, 200);
    const std::pair<const char *, Names> afterEdit[] = {
        {"quincaillerie", hardware},
        {"KPEDE", hardware},
        {"koffi", hardware},
        {"porto", hardware},
        {"kp", hardware},
        {"q", hardware},
        {"zoe", {}},
        {"helene", {}},
        {"cotonou", {}},
        {"zo", {}},
        {"z", {}},
        {"ga", garage},
    };
    for (const auto &[query, expected] : afterEdit)
        EXPECT_EQ(names(query), expected) << "after the edit: " << query;

    ASSERT_EQ(client.Delete("/api/v1/clients/" + id, bearer(token))->status, 204);
    const std::pair<const char *, Names> afterDelete[] = {
        {"quincaillerie", {}}, {"koffi", {}},  {"kp", {}}, {"q", {}},
        {"garage", garage},    {"ga", garage},
    };
    for (const auto &[query, expected] : afterDelete)
        EXPECT_EQ(names(query), expected) << "after the delete: " << query;
}

TEST_F(ClientsTest, InvalidRecordsAreRefusedWithEveryProblem)
{
    struct Case
    {
        const char *what;
        Json record;
        // Expected size of the error's details: a record with two faults must report both, not
        // stop at the first.
        std::size_t problems;
    };
    // An IFU may be empty or 13 digits long, hence the cases of 12 and 14. Lengths are counted in
    // characters, not bytes: é takes two bytes in UTF-8, so the 301 refused here make 602 bytes,
    // and the 300 accepted further down already make 600.
    const Case cases[] = {
        {"no name", {{"ifu", ""}}, 1},
        {"name of spaces", {{"name", "   "}}, 1},
        {"IFU of 12 digits", {{"name", "A"}, {"ifu", "320123456789"}}, 1},
        {"IFU with a letter", {{"name", "A"}, {"ifu", "320123456789X"}}, 1},
        {"IFU of 14 digits", {{"name", "A"}, {"ifu", "32012345678901"}}, 1},
        {"name and IFU both wrong", {{"name", ""}, {"ifu", "12"}}, 2},
        {"contact not text", {{"name", "A"}, {"contact", 97}}, 1},
        {"name of 301 characters", {{"name", repeated("é", 301)}}, 1},
        {"address and contact of 301 characters",
         {{"name", "A"}, {"address", repeated("a", 301)}, {"contact", repeated("☎", 301)}},
         2},
    };
    for (const auto &c : cases) {
        const auto result = create(c.record);
        ASSERT_EQ(result->status, 422) << c.what;
        const auto error = body(result)["error"];
        EXPECT_EQ(error["message"], "Client invalide.") << c.what;
        EXPECT_EQ(error["details"].size(), c.problems) << c.what;
    }
    // Every creation above was refused, so no client has this id. The 422 shows that an update is
    // validated before its client is looked up; the other order would give 404.
    const auto update =
        client.Put("/api/v1/clients/1", bearer(token), R"({"name":""})", "application/json");
    EXPECT_EQ(update->status, 422);
    EXPECT_TRUE(list().empty());

    // At the limit, a text is kept whole.
    const Json longest = {{"name", repeated("é", 300)}, {"address", repeated("a", 300)}};
    ASSERT_EQ(create(longest)->status, 201);
    EXPECT_EQ(list()[0]["name"], longest["name"]);
}

} // namespace
