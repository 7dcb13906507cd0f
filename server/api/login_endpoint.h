#pragma once

#include "api/server_context.h"
#include "http/router.h"

namespace fiscadesk::api {

// POST /api/v1/login: checks the password and opens a bearer session.
void addLoginRoute(http::Router& router, ServerContext& context);

}  // namespace fiscadesk::api
