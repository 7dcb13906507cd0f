// Refusals of the invoice envelope and of the idempotency key.
#include "support/invoices.h"
#include "support/signed_in_test.h"
#include "support/texts.h"

#include <gtest/gtest.h>

namespace {

// Sends invoice envelopes through a signed-in client and checks which are refused, which are
// accepted and what is left stored. The tests start from one envelope that passes, valid(), and
// change it before sending, so a refusal can be put down to the change alone. stored() reads the
// total back through the listing, with the same client and token. The status tells the kind of
// refusal: 422 for a fault in the envelope, 400 for a fault in the key.
class EnvelopeValidationTest : public SignedInTest
{
protected:
    Json valid() const { return sale(TwoCompanies::ifuA, {article("Pain", 200, 1.0, "A")}); }
    // The count comes from the pagination block, not from the rows returned, so it does not depend
    // on how many rows a page holds.
    std::size_t stored()
    {
        return body(client.Get("/api/v1/invoices", bearer(token)))["pagination"]["total"];
    }
};

TEST_F(EnvelopeValidationTest, EachProblemIsRefusedWith422AndNothingIsStored)
{
    using Edit = std::function<void(Json &)>;
    // Each edit must break one rule and no other, since the loop below expects a single detail per
    // case.
    const std::pair<const char *, Edit> cases[] = {
        {"unknown type", [](Json &e) { e["type"] = "FX"; }},
        {"type missing", [](Json &e) { e.erase("type"); }},
        {"another company's IFU", [](Json &e) { e["ifu"] = TwoCompanies::ifuB; }},
        {"operator without name", [](Json &e) { e["operator"] = Json::object(); }},
        {"operator name of spaces", [](Json &e) { e["operator"]["name"] = "  "; }},
        {"no items", [](Json &e) { e["items"] = Json::array(); }},
        {"21 items",
         [](Json &e) {
             // valid() has one item, so 20 copies of it make 21.
             for (int i = 0; i < 20; ++i)
                 e["items"].push_back(e["items"][0]);
         }},
        {"item name missing", [](Json &e) { e["items"][0].erase("name"); }},
        {"price not integer", [](Json &e) { e["items"][0]["price"] = 200.5; }},
        {"price as text", [](Json &e) { e["items"][0]["price"] = "200"; }},
        {"quantity zero", [](Json &e) { e["items"][0]["quantity"] = 0.0; }},
        {"quantity negative", [](Json &e) { e["items"][0]["quantity"] = -1.0; }},
        {"tax group G", [](Json &e) { e["items"][0]["taxGroup"] = "G"; }},
        {"tax group lower case", [](Json &e) { e["items"][0]["taxGroup"] = "b"; }},
        {"specific tax real", [](Json &e) { e["items"][0]["taxSpecific"] = 1.5; }},
        {"code not text", [](Json &e) { e["items"][0]["code"] = 12; }},
        {"price negative", [](Json &e) { e["items"][0]["price"] = -7000; }},
        {"specific tax negative", [](Json &e) { e["items"][0]["taxSpecific"] = -1; }},
        {"item name of 301 characters",
         [](Json &e) { e["items"][0]["name"] = repeated("é", 301); }},
        {"item code of 301 characters",
         [](Json &e) { e["items"][0]["code"] = repeated("c", 301); }},
        {"operator name of 301 characters",
         [](Json &e) { e["operator"]["name"] = repeated("o", 301); }},
        {"buyer address of 301 characters",
         [](Json &e) {
             // The euro sign takes three bytes in UTF-8. The double braces build an object with
             // one member, not a list.
             e["client"] = {{"address", repeated("€", 301)}};
         }},
        {"huge amount", [](Json &e) { e["items"][0]["price"] = 9000000000000000000LL; }},
        {"payment not a list", [](Json &e) { e["payment"] = Json::object(); }},
        {"payment kind unknown",
         [](Json &e) {
             // Three levels of braces build a list holding one object; with two, the payment would
             // be an object and the case above would be tested again.
             e["payment"] = {{{"name", "BITCOIN"}, {"amount", 200}}};
         }},
        {"payment amount negative",
         [](Json &e) {
             e["payment"] = {{{"name", "ESPECES"}, {"amount", -1}}};
         }},
        {"credit note without reference", [](Json &e) { e["type"] = "FA"; }},
        {"reference of 23 characters",
         [](Json &e) {
             e["type"] = "EA";
             e["reference"] = std::string(23, 'A');
         }},
        {"reference of no confirmed invoice",
         [](Json &e) {
             // With 24 characters the length is no longer the fault, unlike in the case before, so
             // the refusal has to come from looking the reference up. No invoice was confirmed in
             // this test.
             e["type"] = "FA";
             e["reference"] = std::string(24, 'A');
         }},
        {"AIB C", [](Json &e) { e["aib"] = "C"; }},
        {"client not an object", [](Json &e) { e["client"] = "Ali"; }},
        {"client name not text",
         [](Json &e) {
             e["client"] = {{"name", 7}};
         }},
    };
    int key = 0;
    // Each round edits a fresh envelope and sends it under a new key (invalid-1, invalid-2 and so
    // on), so no case inherits a fault or an answer from the one before.
    for (const auto &[what, edit] : cases) {
        auto envelope = valid();
        edit(envelope);
        const auto result =
            submitInvoice(client, token, "invalid-" + std::to_string(++key), envelope);
        // A request without an answer gives an empty result, which must not be dereferenced below.
        ASSERT_TRUE(result) << what;
        EXPECT_EQ(result->status, 422) << what << ": " << result->body;
        const auto error = body(result)["error"];
        EXPECT_TRUE(error["message"].is_string()) << what;
        EXPECT_EQ(error["details"].size(), 1u) << what << ": " << error.dump();
    }
    // Checked once after the loop: a single stored case would make the total 1.
    EXPECT_EQ(stored(), 0u);
}

TEST_F(EnvelopeValidationTest, FreeArticlesAndTextsAtTheLimitAreAccepted)
{
    auto envelope = valid();
    // 300 times "é" is 600 bytes in UTF-8, so this passes only if the limit counts characters. The
    // price of 0 makes the article free.
    envelope["items"].push_back(article(repeated("é", 300), 0, 1.0, "A"));
    envelope["items"][1]["taxSpecific"] = 0;
    envelope["operator"]["name"] = repeated("o", 300);
    envelope["client"] = {{"name", repeated("n", 300)}};
    const auto result = submitInvoice(client, token, "at-the-limit", envelope);
    ASSERT_EQ(result->status, 202) << result->body;
    // The record must give the envelope back unchanged, zero price and zero specific tax included.
    EXPECT_EQ(body(result)["request"], envelope);
}

TEST_F(EnvelopeValidationTest, EveryProblemIsListedAtOnce)
{
    auto envelope = valid();
    envelope["type"] = "XX";
    envelope["items"][0]["quantity"] = 0.0;
    envelope["items"][0]["taxGroup"] = "Z";
    envelope["aib"] = "Q";
    const auto result = submitInvoice(client, token, "many", envelope);
    ASSERT_EQ(result->status, 422);
    // One detail each for type, quantity, tax group and aib; two of them concern the same item.
    EXPECT_EQ(body(result)["error"]["details"].size(), 4u) << result->body;
    // The valid envelope then passes with the same key: a refusal does not use it up.
    EXPECT_EQ(submitInvoice(client, token, "many", valid())->status, 202);
}

TEST_F(EnvelopeValidationTest, IdempotencyKeyIsRequiredAndChecked)
{
    // Posted without submitInvoice so that the header is absent altogether, which is another case
    // than the empty key in the loop.
    const auto noKey =
        client.Post("/api/v1/invoices", bearer(token), valid().dump(), "application/json");
    EXPECT_EQ(noKey->status, 400);
    EXPECT_TRUE(body(noKey)["error"].is_string());
    // In turn: empty, one character over the 255 accepted below, a space inside, and a letter
    // outside ASCII.
    for (const std::string &key :
         {std::string(""), std::string(256, 'k'), std::string("two words"), std::string("clé")}) {
        const auto result = submitInvoice(client, token, key, valid());
        EXPECT_EQ(result->status, 400) << '"' << key << '"';
    }
    EXPECT_EQ(submitInvoice(client, token, std::string(255, 'k'), valid())->status, 202);
    // Only the post with the 255-character key left an invoice; the five refusals left none.
    EXPECT_EQ(stored(), 1u);
}

} // namespace
