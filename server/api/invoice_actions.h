#pragma once

#include "api/server_context.h"
#include "http/router.h"

// POST /api/v1/invoices (with "Idempotency-Key"), POST /api/v1/invoices/{id}/confirm and
// POST /api/v1/invoices/{id}/cancel.
void addInvoiceActionRoutes(Router &router, ServerContext &context);
