#include "http/json_body.h"

#include "http/json_response.h"

std::optional<Json> readJsonObject(const HttpRequest &request, HttpResponse &response)
{
    auto body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded()) {
        sendError(response, 400, "Corps de requête JSON invalide.");
        return std::nullopt;
    }
    if (!body.is_object()) {
        sendError(response, 400, "Le corps de la requête doit être un objet JSON.");
        return std::nullopt;
    }
    return body;
}
