#pragma once

#include "http/router.h"
#include "store/sessions.h"

#include <functional>
#include <optional>
#include <string>

class Database;

using AuthenticatedHandler =
    std::function<void(const HttpRequest &, HttpResponse &, const PathParams &, const Session &)>;

// Resolves the "Authorization: Bearer <token>" header to a live session.
class Authenticator
{
public:
    explicit Authenticator(Database &database) : m_database(database) {}

    std::optional<Session> authenticate(const HttpRequest &request) const;

    // A route handler that answers 401 with a JSON error unless the request carries a live
    // token, and otherwise calls `handler` with the token's session.
    RouteHandler guard(AuthenticatedHandler handler) const;

private:
    Database &m_database;
};

// The token of an "Authorization: Bearer <token>" header, if any.
std::optional<std::string> bearerToken(const HttpRequest &request);
