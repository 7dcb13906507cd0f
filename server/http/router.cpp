#include "http/router.h"

#include "http/json_response.h"

#include <optional>

namespace {

std::vector<std::string> splitPath(const std::string &path)
{
    std::vector<std::string> segments;
    std::size_t start = 1;
    if (path.empty() || path[0] != '/')
        return {""};
    while (start <= path.size()) {
        const auto end = path.find('/', start);
        const auto stop = end == std::string::npos ? path.size() : end;
        segments.push_back(path.substr(start, stop - start));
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

void Router::add(const std::string &method, const std::string &pattern, RouteHandler handler)
{
    m_routes.push_back({method, splitPath(pattern), std::move(handler)});
}

void Router::dispatch(const HttpRequest &request, HttpResponse &response) const
{
    const auto path = splitPath(request.path);
    // HEAD is answered by the GET handler; the HTTP layer drops the body.
    const std::string method = request.method == "HEAD" ? "GET" : request.method;
    std::string allowed;
    for (const auto &route : m_routes) {
        auto params = match(route.segments, path);
        if (!params)
            continue;
        if (route.method == method) {
            route.handler(request, response, *params);
            return;
        }
        allowed += (allowed.empty() ? "" : ", ") + route.method;
    }
    if (allowed.empty()) {
        sendError(response, 404, defaultErrorMessage(404));
        return;
    }
    response.setHeader("Allow", allowed);
    sendError(response, 405, defaultErrorMessage(405));
}
