/*
 * Checks that JsonPacker turns a JSON value into compact bytes and back without loss. Packing and
 * unpacking rely on a dictionary of expected text, so the bytes can be read by any packer built
 * with the same one. Bytes that are not a complete pack raise a runtime_error.
 */
#include "model/packed_json.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

// Sample text with the values left out, not a document to parse: `"id":,` is not valid JSON.
const char *const dictionary = R"({"id":,"type":"FV","status":"confirmed","items":[{"name":""}]})";

TEST(PackedJson, ReadsBackTheSameValueWhateverItsSize)
{
    std::string manyItems = R"({"id": 7, "items": [)";
    for (int i = 0; i < 2000; ++i)
        manyItems += std::string(i ? ", " : "") + R"({"name": "Article )" + std::to_string(i)
            + R"(", "price": )" + std::to_string(i * 37) + R"(, "quantity": 1.0})";
    manyItems += "]}";
    const std::string cases[] = {
        R"({"id": 42, "type": "FV", "status": "confirmed", "items": [{"name": "Ciment"}]})",
        // Member order, and 2 against 2.0, are what the record said.
        R"({"z": 1, "a": 2.0, "m": 2, "note": "Société Béninoise d’Électricité"})",
        "{}",
        "[]",
        R"("x")",
        // Larger than the window: deflated in several blocks.
        manyItems,
    };
    // One packer serves all the cases, so state left over from one value would show up in the
    // next.
    JsonPacker packer(dictionary);
    for (const std::string &text : cases) {
        SCOPED_TRACE(text.substr(0, 80));
        const Json value = Json::parse(text);
        const std::string packed = packer.pack(value);
        // The texts are compared because equality of JSON numbers would accept 2 for 2.0.
        EXPECT_EQ(packer.unpack(packed).dump(), value.dump());
        // Another packer with the same dictionary reads it too.
        EXPECT_EQ(JsonPacker(dictionary).unpack(packed).dump(), value.dump());
    }
}

TEST(PackedJson, ARecordTakesFarLessThanItsText)
{
    const Json record = Json::parse(
        R"({"id": 1234, "type": "FV", "status": "confirmed", "items": [)"
        R"j({"name": "Ciment CPJ 35 (sac de 50 kg)", "price": 5200, "quantity": 20.0},)j"
        R"({"name": "Transport et livraison", "price": 15000, "quantity": 1.0}],)"
        R"("client": {"name": "Société Béninoise de Construction", "ifu": "3202300012345"}})");
    JsonPacker packer(dictionary);
    // The pack must be under three quarters of the text's size.
    EXPECT_LT(packer.pack(record).size(), record.dump().size() * 3 / 4);
}

TEST(PackedJson, BytesThatAreNoPackAreRefused)
{
    JsonPacker packer(dictionary);
    // Starts as a valid pack and loses its last two bytes, so only the end gives it away.
    std::string truncated = packer.pack(Json::parse(R"({"id": 1, "status": "confirmed"})"));
    truncated.resize(truncated.size() - 2);
    // The last entry is joined from two pieces because a hexadecimal escape would otherwise take
    // in the letters "abc" as further digits.
    for (const std::string &bytes : {std::string(), std::string("D\x05"), std::string("xyz"),
                                     truncated, std::string("D\xff\xff\xff\x7f") + "abc"}) {
        EXPECT_THROW(packer.unpack(bytes), std::runtime_error);
    }
    // A packer still works after refusing.
    EXPECT_EQ(packer.unpack(packer.pack(Json::parse("[1]"))).dump(), "[1]");
}

} // namespace
