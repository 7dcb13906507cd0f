#pragma once

#include "api/server_context.h"
#include "http/router.h"

namespace fiscadesk::api {

// GET /api/v1/invoices: the company's invoices, newest first, a page at a time.
void addInvoiceListingRoute(http::Router& router, ServerContext& context);

}  // namespace fiscadesk::api
