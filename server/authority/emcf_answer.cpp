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
    const std::string httpStatus = "HTTP " + std::to_string(status);
    if (status >= 200 && status < 300) {
        if (!answer.is_object())
            return {Outcome::invalidResponse, Json::object(),
                    "réponse illisible (" + httpStatus + ")"};
        return {Outcome::accepted, answer, {}};
    }
    // Only the authority's own refusal says that nothing was done: a server error, a proxy's
    // page or a refusal without the authority's code leaves the outcome unknown.
    const auto code = memberText(answer, "errorCode");
    if (status < 400 || status >= 500 || !code)
        return {Outcome::invalidResponse, Json::object(),
                "réponse sans verdict (" + httpStatus + ")"};
    Json refused = authorityRefusal(*code, "La DGI a refusé la demande (" + httpStatus + ").");
    if (const auto description = memberText(answer, "errorDesc"))
        refused["errorDesc"] = *description;
    return {Outcome::refused, refused, httpStatus};
}
