#pragma once

#include "api/server_context.h"
#include "http/router.h"

namespace fiscadesk::api {

// The client directory: GET/POST /api/v1/clients, PUT/DELETE /api/v1/clients/{id}.
void addClientRoutes(http::Router& router, ServerContext& context);

}  // namespace fiscadesk::api
