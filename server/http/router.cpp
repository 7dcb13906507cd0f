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
    while (start <= path.size()) {
        const auto end = path.find('/', start);
        const auto stop = end == std::string::npos ? path.size() : end;
        segments.push_back(
            percentDecoded(std::string_view(path).substr(start, stop - start), false));
        start = stop + 1;
    }
    return segments;
}

std::optional<PathParams> match(const std::vector<std::string> &pattern,
                                const std::vector<std::string> &path)
{
    if (pattern.size() != path.size())
        return std::nullopt;
    PathParams params;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const auto &want = pattern[i];
        if (want.size() > 2 && want.front() == '{' && want.back() == '}') {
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

namespace {

// HEAD is answered by the GET handler; the HTTP layer drops the body.
std::string routedMethod(const HttpRequest &request)
{
    return request.method == "HEAD" ? "GET" : request.method;
}

} // namespace

const Router::Route *Router::find(const HttpRequest &request, PathParams &params) const
{
    const auto path = splitPath(request.path);
    const auto method = routedMethod(request);
    for (const auto &route : m_routes) {
        if (route.method != method)
            continue;
        if (auto matched = match(route.segments, path)) {
            params = std::move(*matched);
            return &route;
        }
    }
    return nullptr;
}

RouteWork Router::workOf(const HttpRequest &request) const
{
    PathParams params;
    const auto *route = find(request, params);
    return route ? route->work : RouteWork::local;
}

void Router::dispatch(const HttpRequest &request, HttpResponse &response) const
{
    PathParams params;
    if (const auto *route = find(request, params)) {
        route->handler(request, response, params);
        return;
    }
    const auto path = splitPath(request.path);
    std::string allowed;
    for (const auto &route : m_routes)
        if (match(route.segments, path))
            allowed += (allowed.empty() ? "" : ", ") + route.method;
    if (allowed.empty()) {
        sendError(response, 404, defaultErrorMessage(404));
        return;
    }
    response.setHeader("Allow", allowed);
    sendError(response, 405, defaultErrorMessage(405));
}
