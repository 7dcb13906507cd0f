#pragma once

#include "api/server_context.h"
#include "http/router.h"

// GET /api/v1/invoices: the company's invoices, newest first, a page at a time, filtered by
// status, type, period of creation and search (invoiceFilterParams).
void addInvoiceListingRoute(Router &router, ServerContext &context);
