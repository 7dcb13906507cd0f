// The server's reading of a request line's target (path and query) and the router's matching of
// the path. Input: the method on the first line, then the target ("/api/v1/clients/7?q=a").
#include "api/path_id.h"
#include "core/json.h"
#include "fuzz_support.h"
#include "http/request_target.h"
#include "http/router.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The routes of the API; each handler notes which route answered, with its parameters.
struct Route
{
    const char *method;
    const char *pattern;
};

// The position in this table is what a handler records in Dispatched::route, and the entry point
// uses it to find the method and pattern to check against.
constexpr std::array<Route, 10> routes = {{
    {"POST", "/api/v1/login"},
    {"GET", "/api/v1/clients"},
    {"POST", "/api/v1/clients"},
    {"PUT", "/api/v1/clients/{id}"},
    {"DELETE", "/api/v1/clients/{id}"},
    {"GET", "/api/v1/invoices"},
    {"POST", "/api/v1/invoices"},
    {"POST", "/api/v1/invoices/{id}/confirm"},
    {"POST", "/api/v1/invoices/{id}/cancel"},
    {"GET", "/simulator/requests/{uid}"},
}};

struct Dispatched
{
    // Stays -1 when no handler ran, which is how the entry point recognises a refusal.
    int route = -1;
    PathParams params;
};

// The router is built once and its handlers outlive each call, so they write through the static
// `current`, pointed here at the caller's object. That object must live until the dispatch is
// over.
const Router &router(Dispatched &dispatched)
{
    static Router instance;
    static Dispatched *current = nullptr;
    current = &dispatched;
    // The initialiser of a static runs once, so later calls do not add the routes again.
    static const bool added = [] {
        for (std::size_t i = 0; i < routes.size(); ++i)
            instance.add(routes[i].method, routes[i].pattern,
                         [i](const HttpRequest &, HttpResponse &response, const PathParams &p) {
                             // `i` is captured by copy because the loop has ended by the time a
                             // handler runs; `current` is static and needs no capture.
                             current->route = int(i);
                             current->params = p;
                             response.status = 200;
                         });
        return true;
    }();
    (void)added;
    return instance;
}

// `pattern` with each "{name}" replaced by its value.
std::string filledIn(const std::string &pattern, const PathParams &params)
{
    // With id = 7, "/api/v1/invoices/{id}/confirm" becomes "/api/v1/invoices/7/confirm".
    std::string path = pattern;
    for (const auto &[name, value] : params) {
        const std::string slot = "{" + name + "}";
        const auto at = path.find(slot);
        require(at != std::string::npos, "every parameter comes from the pattern");
        path.replace(at, slot.size(), value);
    }
    return path;
}

// Every byte percent-encoded but the unreserved ones.
std::string encoded(const std::string &text)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            // The high four bits come first: '/' is 0x2F, so 2 and 15 give "%2F".
            out += hexDigits[c >> 4];
            out += hexDigits[c & 15];
        }
    }
    return out;
}

// The path with each of its segments percent-decoded.
std::string decodedSegments(const std::string &path)
{
    std::string decoded;
    std::size_t start = 0;
    for (;;) {
        const auto end = path.find('/', start);
        // Splitting comes before decoding, so an encoded slash stays inside its segment: "a%2Fb/c"
        // has the segments "a/b" and "c". For the last segment `end` is npos, and substr cuts the
        // oversized length to what is left.
        decoded += percentDecoded(std::string_view(path).substr(start, end - start), false);
        if (end == std::string::npos)
            return decoded;
        decoded += '/';
        start = end + 1;
    }
}

void checkQuery(std::string_view query)
{
    const auto params = queryParams(query);
    // "a=1&b=2" has one '&' and at most two parameters; fewer are allowed.
    require(params.size() <= std::size_t(std::count(query.begin(), query.end(), '&')) + 1,
            "no more parameters than pairs");
    std::string again;
    // Encoding turns any '&' or '=' inside a name or value into %26 or %3D, so the separators
    // added here are the only ones.
    for (const auto &[name, value] : params)
        again += (again.empty() ? "" : "&") + encoded(name) + "=" + encoded(value);
    const auto reread = queryParams(again);
    require(reread == params, "parameters written back read the same");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto [method, target] = firstLine(inputText(data, size));
    const auto question = target.find('?');
    HttpRequest request;
    request.method = std::string(method);
    // Without a '?', `question` is npos and substr takes the whole target. The path is stored
    // still encoded.
    request.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos) {
        request.params = queryParams(target.substr(question + 1));
        checkQuery(target.substr(question + 1));
    }
    require(percentDecoded(encoded(std::string(target)), true) == target,
            "an encoded text decodes to itself");

    Dispatched dispatched;
    HttpResponse response;
    router(dispatched).dispatch(request, response);
    if (dispatched.route >= 0) {
        const Route &route = routes[std::size_t(dispatched.route)];
        // A GET route may also answer HEAD.
        require(request.method == route.method
                    || (request.method == "HEAD" && std::string(route.method) == "GET"),
                "a route answers its own method");
        require(filledIn(route.pattern, dispatched.params) == decodedSegments(request.path),
                "the route's pattern filled in is the path, segment by segment");
        // Slashes are counted in the raw path, because the comparison above cannot tell "/" from
        // "%2F" once decoded: "/api/v1%2Fclients" would equal "/api/v1/clients" but has one slash
        // fewer.
        require(std::count(request.path.begin(), request.path.end(), '/')
                    == std::count(route.pattern, route.pattern + std::strlen(route.pattern), '/'),
                "an encoded slash never separates two segments");
        for (const auto &[name, value] : dispatched.params)
            require(!value.empty(), "a parameter is one whole segment");
        // An id that pathId does not accept is legal here; only one it returns is checked.
        if (const auto id = pathId(dispatched.params))
            require(*id > 0
                        && std::all_of(dispatched.params["id"].begin(),
                                       dispatched.params["id"].end(),
                                       [](char c) { return c >= '0' && c <= '9'; }),
                    "an id is a positive number written in digits");
        return 0;
    }
    // Reached only when no handler ran, so the response is the router's own refusal.
    require(response.status == 404 || (response.status == 405 && response.headers.count("Allow")),
            "an unmatched request is 404, or 405 with the methods allowed");
    const Json answer = Json::parse(response.body, nullptr, false);
    require(answer.is_object() && answer["error"].is_string(), "a refusal is a JSON error");
    return 0;
}
