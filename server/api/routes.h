#pragma once

#include "api/server_context.h"
#include "http/router.h"

namespace fiscadesk::api {

// Every endpoint of the invoicing server.
void addRoutes(http::Router& router, ServerContext& context);

}  // namespace fiscadesk::api
