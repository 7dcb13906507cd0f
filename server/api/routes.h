#pragma once

#include "api/server_context.h"
#include "http/router.h"

// Every endpoint of the invoicing server.
void addRoutes(Router &router, ServerContext &context);
