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

// Matches a request against patterns such as "/api/v1/clients/{id}". The path is cut into its
// segments before any of them is percent-decoded, so that an encoded "/" never separates two.
// A path that no pattern matches answers 404; a path that matches only under other methods
// answers 405 with "Allow".
class Router
{
public:
    void add(const std::string &method, const std::string &pattern, RouteHandler handler,
             RouteWork work = RouteWork::local);
    void dispatch(const HttpRequest &request, HttpResponse &response) const;
    // What the handler of the request's route waits on (local when no route matches).
    RouteWork workOf(const HttpRequest &request) const;

private:
    struct Route
    {
        std::string method;
        std::vector<std::string> segments;
        RouteHandler handler;
        RouteWork work;
    };

    // The route for the request's method and path, and its parameters; nothing when none.
    const Route *find(const HttpRequest &request, PathParams &params) const;

    std::vector<Route> m_routes;
};
