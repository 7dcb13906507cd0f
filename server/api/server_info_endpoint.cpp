/*
 * Registers the endpoint that tells authenticated clients the server's version and a fixed list of
 * feature names.
 */
#include "api/server_info_endpoint.h"

#include "http/authentication.h"
#include "http/json_response.h"

void addServerInfoRoute(Router &router, ServerContext &context)
{
    router.add("GET", "/api/v1/server-info",
               context.authenticator.guard([](const HttpRequest &, HttpResponse &response,
                                              const PathParams &, const Session &) {
                   // Clients match these names literally, so renaming or dropping one hides that
                   // ability from them.
                   sendJson(response, 200,
                            {{"version", FISCADESK_VERSION},
                             {"features",
                              {"invoice-search", "invoice-period", "invoice-type", "period-summary",
                               "invoice-export-csv"}}});
               }));
}
