#pragma once

#include "api/server_context.h"
#include "http/router.h"

// The client directory: GET/POST /api/v1/clients, PUT/DELETE /api/v1/clients/{id}.
void addClientRoutes(Router &router, ServerContext &context);
