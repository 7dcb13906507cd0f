/*
 * Shapes the JSON answers of the HTTP layer: both refusal helpers build an "error" member, then
 * pass through sendJson, which sets the status and serializes the body.
 */
#include "http/json_response.h"

void sendJson(HttpResponse &response, int status, const Json &body)
{
    response.status = status;
    // The replace handler turns invalid UTF-8 into U+FFFD; the default one would throw here, so a
    // message quoting malformed input could not be sent.
    response.setContent(body.dump(-1, ' ', false, Json::error_handler_t::replace),
                        "application/json");
}

void sendError(HttpResponse &response, int status, const std::string &message)
{
    sendJson(response, status, Json{{"error", message}});
}

void sendValidationError(HttpResponse &response, const std::string &message,
                         const std::vector<std::string> &details)
{
    sendJson(response, 422, Json{{"error", Json{{"message", message}, {"details", details}}}});
}

std::string defaultErrorMessage(int status)
{
    switch (status) {
    case 400: return "Requête invalide.";
    case 401: return "Authentification requise.";
    case 403: return "Accès refusé.";
    case 404: return "Ressource introuvable.";
    case 405: return "Méthode non autorisée pour cette ressource.";
    case 408: return "Délai de la requête dépassé.";
    case 413: return "Requête trop volumineuse (1 Mio au plus).";
    case 414: return "Adresse de la requête trop longue.";
    case 415: return "Type de contenu non pris en charge.";
    case 416: return "Plage demandée invalide.";
    case 431: return "En-têtes de la requête trop volumineux.";
    case 501: return "Méthode non prise en charge.";
    case 503: return "Service momentanément indisponible.";
    default: break;
    }
    // An unlisted status falls back on its range: 502 gives the internal error text, 409 the
    // general refusal.
    return status >= 500 ? "Erreur interne du serveur." : "Requête refusée.";
}
