#pragma once

#include "api/server_context.h"
#include "http/router.h"

// GET /api/v1/server-info (authenticated): {"version", "features"}, the server's version and the
// names of the abilities that a client may use only when they are listed: "invoice-search",
// "invoice-period", "invoice-type", "period-summary", "invoice-export-csv". A server that
// answers 404 has none of them.
void addServerInfoRoute(Router &router, ServerContext &context);
