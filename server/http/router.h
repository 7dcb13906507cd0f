#pragma once

#include "http/http_message.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// Values of the "{name}" segments of a route's pattern.
using PathParams = std::map<std::string, std::string>;
using RouteHandler = std::function<void(const HttpRequest &, HttpResponse &, const PathParams &)>;

// Matches a request against patterns such as "/api/v1/clients/{id}". A path that no pattern
// matches answers 404; a path that matches only under other methods answers 405 with "Allow".
class Router
{
public:
    void add(const std::string &method, const std::string &pattern, RouteHandler handler);
    void dispatch(const HttpRequest &request, HttpResponse &response) const;

private:
    struct Route
    {
        std::string method;
        std::vector<std::string> segments;
        RouteHandler handler;
    };

    std::vector<Route> m_routes;
};
