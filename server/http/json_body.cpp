#include "http/json_body.h"

#include "http/json_response.h"

#include <memory>
#include <set>
#include <vector>

namespace {

// Deeper than any body of the API needs, far below what would strain the parser or SQLite.
constexpr std::size_t maxNesting = 32;

// True when the arrays and objects of the JSON text nest deeper than `limit` (the text of its
// strings aside).
bool nestsDeeperThan(std::string_view text, std::size_t limit)
{
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

// A parser callback that sets `duplicate` when an object names a member twice: a body must mean
// one thing, not whatever its last occurrence says.
Json::parser_callback_t duplicateMemberCheck(bool &duplicate)
{
    auto objects = std::make_shared<std::vector<std::set<std::string>>>();
    return [objects, &duplicate](int, Json::parse_event_t event, Json &parsed) {
        switch (event) {
        case Json::parse_event_t::object_start: objects->emplace_back(); break;
        case Json::parse_event_t::object_end: objects->pop_back(); break;
        case Json::parse_event_t::key:
            if (!objects->back().insert(parsed.get<std::string>()).second)
                duplicate = true;
            break;
        default: break;
        }
        return true;
    };
}

} // namespace

std::optional<Json> readJsonObject(const HttpRequest &request, HttpResponse &response)
{
    // JSON text never holds a NUL byte, and the parser would take one for the end of the body,
    // reading "{}\0..." as "{}" whatever follows.
    if (request.body.find('\0') != std::string::npos) {
        sendError(response, 400, "Corps de requête JSON invalide.");
        return std::nullopt;
    }
    if (nestsDeeperThan(request.body, maxNesting)) {
        sendValidationError(response, "Corps de requête refusé.",
                            {"Le JSON ne doit pas compter plus de " + std::to_string(maxNesting)
                             + " niveaux d'imbrication."});
        return std::nullopt;
    }
    bool duplicate = false;
    auto body = Json::parse(request.body, duplicateMemberCheck(duplicate), false);
    if (body.is_discarded()) {
        sendError(response, 400, "Corps de requête JSON invalide.");
        return std::nullopt;
    }
    if (duplicate) {
        sendError(response, 400,
                  "Corps de requête JSON invalide : un membre figure deux fois dans un objet.");
        return std::nullopt;
    }
    if (!body.is_object()) {
        sendError(response, 400, "Le corps de la requête doit être un objet JSON.");
        return std::nullopt;
    }
    return body;
}
