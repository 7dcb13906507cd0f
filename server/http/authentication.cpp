/*
 * Turns a request's bearer token into a session and wraps route handlers so that they run only
 * with one. The token's digest, not the token itself, is the lookup key, together with the current
 * time.
 */
#include "http/authentication.h"

#include "core/clock.h"
#include "http/json_response.h"
#include "security/session_token.h"
#include "store/database.h"

#include <strings.h>

std::optional<std::string> bearerToken(const HttpRequest &request)
{
    const auto header = request.header("Authorization");
    constexpr std::string_view scheme = "Bearer ";
    // The scheme is compared without regard to case, and a header with nothing after it is refused
    // here.
    if (header.size() <= scheme.size()
        || strncasecmp(header.c_str(), scheme.data(), scheme.size()) != 0)
        return std::nullopt;
    auto token = header.substr(scheme.size());
    const auto first = token.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::nullopt;
    token = token.substr(first);
    // A non-space was found above, so last is a valid position.
    const auto last = token.find_last_not_of(' ');
    return token.substr(0, last + 1);
}

std::optional<Session> Authenticator::authenticate(const HttpRequest &request) const
{
    const auto token = bearerToken(request);
    if (!token)
        return std::nullopt;
    // Taken after the token test, so a request without one uses no connection.
    auto connection = m_database.connection();
    return SessionRepository(*connection).find(tokenDigest(*token), nowSeconds());
}

RouteHandler Authenticator::guard(AuthenticatedHandler handler) const
{
    // Captures this: the Authenticator must outlive the handler returned.
    return [this, handler = std::move(handler)](const HttpRequest &request, HttpResponse &response,
                                                const PathParams &params) {
        const auto session = authenticate(request);
        if (!session) {
            response.setHeader("WWW-Authenticate", "Bearer");
            sendError(response, 401, "Session absente ou expirée : veuillez vous reconnecter.");
            return;
        }
        // The session is local to this call; a handler must not keep the reference.
        handler(request, response, params, *session);
    };
}
