#pragma once

#include "http/http_message.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// Values of the "{name}" segments of a route's pattern.
using PathParams = std::map<std::string, std::string>;
using RouteHandler = std::function<void(const HttpRequest &, HttpResponse &, const PathParams &)>;

// What a route's handler waits on: the local store only, or the tax authority as well.
enum class RouteWork { local, authority };

// The route that answers a request, found once: its handler (none: no route answers), the
// values of its parameters, and what it waits on.
struct RouteMatch
{
    const RouteHandler *handler = nullptr;
    PathParams params;
    RouteWork work = RouteWork::local;
};

// Matches a request against patterns such as "/api/v1/clients/{id}". The path is cut into its
// segments before any of them is percent-decoded, so that an encoded "/" never separates two.
// A path that no pattern matches answers 404; a path that matches only under other methods
// answers 405 with "Allow".
class Router
{
public:
    void add(const std::string &method, const std::string &pattern, RouteHandler handler,
             RouteWork work = RouteWork::local);
    RouteMatch match(const HttpRequest &request) const;
    // Runs the matched route's handler, or answers 404 or 405 when none matched.
    void dispatch(const HttpRequest &request, const RouteMatch &route,
                  HttpResponse &response) const;
    void dispatch(const HttpRequest &request, HttpResponse &response) const
    {
        dispatch(request, match(request), response);
    }

private:
    struct Route
    {
        std::string method;
        std::vector<std::string> segments;
        RouteHandler handler;
        RouteWork work;
    };

    std::vector<Route> m_routes;
};
