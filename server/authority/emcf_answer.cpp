#include "authority/emcf_answer.h"

#include <optional>

namespace {

// The member `key` of the authority's answer as text: a text as it is, any other value as its
// JSON text; nothing when the answer has no such member or holds null there. What is stored of
// a refusal is read back as text, whatever the authority sent.
std::optional<std::string> memberText(const Json &answer, const char *key)
{
    if (!answer.is_object() || !answer.contains(key) || answer[key].is_null())
        return std::nullopt;
    const Json &member = answer[key];
    return member.is_string() ? member.get<std::string>() : member.dump();
}

} // namespace

AuthorityAnswer readEmcfAnswer(int status, const std::string &body)
{
    auto answer = Json::parse(body, nullptr, false);
    if (status >= 200 && status < 300) {
        if (!answer.is_object())
            return {Outcome::invalidResponse, Json::object(),
                    "réponse illisible (HTTP " + std::to_string(status) + ")"};
        return {Outcome::accepted, answer, {}};
    }
    Json refused =
        authorityRefusal("HTTP_" + std::to_string(status),
                         "La DGI a refusé la demande (HTTP " + std::to_string(status) + ").");
    for (const char *key : {"errorCode", "errorDesc"})
        if (const auto text = memberText(answer, key))
            refused[key] = *text;
    return {Outcome::refused, refused, "HTTP " + std::to_string(status)};
}
