// The client's reading of an answer body: the charset its Content-Type names, strict decoding,
// then JSON and the object that the operations need. Input: the Content-Type line, then the
// body (see client_answer.h).
#include "api/failures.h"
#include "api/wire.h"
#include "client_answer.h"
#include "fuzz_support.h"

#include <optional>

namespace {

// The text when the reader gives one, nothing when it fails with a FormatFailure; any other
// exception escapes and is reported.
template<typename Read>
auto readOrFormatFailure(Read read) -> std::optional<decltype(read())>
{
    try {
        return read();
    } catch (const FormatFailure &failure) {
        require(!failure.text().isEmpty(), "a format failure has a text");
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const HttpResponse response = serverAnswer(200, inputText(data, size));
    const auto contentType = response.header("Content-Type");

    const auto text = readOrFormatFailure([&] { return decodeBodyText(response); });
    if (!contentType)
        require(text && *text == QString::fromLatin1(response.body),
                "a body without Content-Type reads as Latin-1");
    if (contentType && contentType->trimmed().toLower() == "application/json" && text)
        require(text->toUtf8() == response.body,
                "JSON without charset reads as UTF-8, nothing replaced");
    if (text)
        require(text->toLatin1() == response.body || text->toUtf8() == response.body,
                "a decoded text gives back the bytes it was read from");

    const auto json = readOrFormatFailure([&] { return decodeJson(response); });
    require(text || !json, "no JSON from a body that does not decode");
    const auto object = readOrFormatFailure([&] { return decodeObject(response); });
    require(object.has_value() == (json && json->is_object()),
            "decodeObject gives exactly the JSON objects");
    return 0;
}
