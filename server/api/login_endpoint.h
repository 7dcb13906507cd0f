#pragma once

#include "api/server_context.h"
#include "http/router.h"

// POST /api/v1/login: checks the password and opens a bearer session.
void addLoginRoute(Router &router, ServerContext &context);
