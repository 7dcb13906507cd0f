/*
 * Checks the two ways of turning a JSON value into text: formatJson, which lays it out over
 * indented lines, and jsonText, which keeps it on one line. Both must cope with strings that are
 * not valid UTF-8.
 */
#include "model/json.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonFormat, IndentsByTwoSpacesAndKeepsMemberOrderAndNumberKinds)
{
    // Member order is that of the input, so "z" stays before "a". Empty objects and lists stay on
    // one line, accented letters are not escaped, and 2.0 keeps its decimal.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"z": 1, "a": {"list": [1, "x", {}], "empty": []}})",
         "{\n"
         "  \"z\": 1,\n"
         "  \"a\": {\n"
         "    \"list\": [\n"
         "      1,\n"
         "      \"x\",\n"
         "      {}\n"
         "    ],\n"
         "    \"empty\": []\n"
         "  }\n"
         "}"},
        {R"({"quantity": 2.0, "price": 42, "rate": 0.18, "total": -1500, "paid": false, "ref": null})",
         "{\n"
         "  \"quantity\": 2.0,\n"
         "  \"price\": 42,\n"
         "  \"rate\": 0.18,\n"
         "  \"total\": -1500,\n"
         "  \"paid\": false,\n"
         "  \"ref\": null\n"
         "}"},
        {R"({"name": "Société Béninoise d’Électricité", "note": "ligne 1\nligne \"2\""})",
         "{\n"
         "  \"name\": \"Société Béninoise d’Électricité\",\n"
         "  \"note\": \"ligne 1\\nligne \\\"2\\\"\"\n"
         "}"},
        {"[]", "[]"},
        {"2.0", "2.0"},
    };
    for (const auto &[input, expected] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(formatJson(Json::parse(input)), QString::fromUtf8(expected));
    }
}

TEST(JsonFormat, BytesThatAreNotUtf8BecomeReplacementCharactersInsteadOfThrowing)
{
    Json value = Json::object();
    // Neither byte is valid UTF-8 where it stands: E9 announces a longer sequence but a space
    // follows, and FF never occurs in UTF-8. Each becomes one replacement character.
    value["name"] = std::string("caf\xE9 \xFF!");
    // A lead byte with nothing after it, so the sequence breaks off at the end of the string.
    value["list"] = Json::array({std::string("\xC3")});

    QString text;
    ASSERT_NO_THROW(text = formatJson(value));
    EXPECT_EQ(text,
              QString::fromUtf8("{\n"
                                "  \"name\": \"caf\uFFFD \uFFFD!\",\n"
                                "  \"list\": [\n"
                                "    \"\uFFFD\"\n"
                                "  ]\n"
                                "}"));
    ASSERT_NO_THROW(text = jsonText(value));
    EXPECT_EQ(text, QString::fromUtf8(R"({"name":"caf� �!","list":["�"]})"));
}

} // namespace
