/*
 * Finds the handler for a request by comparing path segments, then runs it or words the refusal.
 * Patterns and request paths go through the same splitting, so they compare segment by segment.
 * match() gives a RouteMatch, which dispatch() takes back so that the search is not repeated when
 * a handler was found.
 */
#include "http/router.h"

#include "http/json_response.h"
#include "http/request_target.h"

#include <optional>

namespace {

// The segments of a path as sent, each then percent-decoded.
std::vector<std::string> splitPath(const std::string &path)
{
    std::vector<std::string> segments;
    std::size_t start = 1;
    if (path.empty() || path[0] != '/')
        return {""};
    // The "<=" keeps a trailing empty segment: "/a/" gives "a" and "", so it differs from "/a",
    // and "/" gives one empty segment.
    while (start <= path.size()) {
        const auto end = path.find('/', start);
        const auto stop = end == std::string::npos ? path.size() : end;
        segments.push_back(
            percentDecoded(std::string_view(path).substr(start, stop - start), false));
        start = stop + 1;
    }
    return segments;
}

std::optional<PathParams> matchSegments(const std::vector<std::string> &pattern,
                                        const std::vector<std::string> &path)
{
    if (pattern.size() != path.size())
        return std::nullopt;
    PathParams params;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const auto &want = pattern[i];
        if (want.size() > 2 && want.front() == '{' && want.back() == '}') {
            // A parameter needs a value: "/clients/" does not match "/clients/{id}".
            if (path[i].empty())
                return std::nullopt;
            params[want.substr(1, want.size() - 2)] = path[i];
        } else if (want != path[i]) {
            return std::nullopt;
        }
    }
    return params;
}

} // namespace

void Router::add(const std::string &method, const std::string &pattern, RouteHandler handler,
                 RouteWork work)
{
    m_routes.push_back({method, splitPath(pattern), std::move(handler), work});
}

RouteMatch Router::match(const HttpRequest &request) const
{
    const auto path = splitPath(request.path);
    // HEAD is answered by the GET handler; the HTTP layer drops the body.
    const std::string method = request.method == "HEAD" ? "GET" : request.method;
    // The first match in order of registration wins, so a literal segment must be added before a
    // parameter that would also accept it.
    for (const auto &route : m_routes) {
        if (route.method != method)
            continue;
        // The handler pointer leads into m_routes: a later add() may move the routes and leave it
        // dangling.
        if (auto params = matchSegments(route.segments, path))
            return {&route.handler, std::move(*params), route.work};
    }
    return {};
}

void Router::dispatch(const HttpRequest &request, const RouteMatch &route,
                      HttpResponse &response) const
{
    if (route.handler) {
        (*route.handler)(request, response, route.params);
        return;
    }
    const auto path = splitPath(request.path);
    std::string allowed;
    // No route fits both path and method here, so the path alone is compared again to gather the
    // methods for "Allow".
    for (const auto &candidate : m_routes)
        if (matchSegments(candidate.segments, path))
            allowed += (allowed.empty() ? "" : ", ") + candidate.method;
    if (allowed.empty()) {
        sendError(response, 404, defaultErrorMessage(404));
        return;
    }
    response.setHeader("Allow", allowed);
    sendError(response, 405, defaultErrorMessage(405));
}
