// The server's reader of a request's JSON body. Input: the body.
#include "fuzz_support.h"
#include "server_request.h"

namespace {

// How deep the arrays and objects of a value nest (a scalar: 0).
std::size_t nesting(const Json &value)
{
    std::size_t deepest = 0;
    if (value.is_structured())
        for (const Json &member : value)
            deepest = std::max(deepest, nesting(member));
    return value.is_structured() ? deepest + 1 : 0;
}

// How many members the objects of a value hold in all.
std::size_t members(const Json &value)
{
    std::size_t count = value.is_object() ? value.size() : 0;
    if (value.is_structured())
        for (const Json &member : value)
            count += members(member);
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [body, response] = readBody(inputText(data, size));
    // The JSON reader stops at a NUL byte, which no JSON text holds.
    const std::string_view text = inputText(data, size);
    // Every member name the text holds: more than the objects read hold when one is repeated.
    std::size_t names = 0;
    const Json parsed = Json::parse(
        text,
        [&names](int, Json::parse_event_t event, Json &) {
            names += event == Json::parse_event_t::key;
            return true;
        },
        false);
    const bool wanted = text.find('\0') == std::string_view::npos && parsed.is_object()
        && nesting(parsed) <= 32 && names == members(parsed);
    require(body.has_value() == wanted,
            "exactly the objects nested 32 levels or less, without a repeated member, are read");
    if (body) {
        require(*body == parsed, "the object read is the body's");
        require(response.status == 200 && response.body.empty(), "nothing is answered yet");
        return 0;
    }
    require(response.status == 400 || response.status == 422, "a refused body answers 400 or 422");
    const Json answer = Json::parse(response.body, nullptr, false);
    require(answer.is_object() && answer.contains("error"), "a refusal is a JSON error");
    return 0;
}
