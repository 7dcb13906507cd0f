#pragma once

#include "api/server_context.h"
#include "http/router.h"

// GET /api/v1/reports/summary?from=&to=: the confirmed invoices of a period of local days (by
// "confirmedAt"), summed per type and per tax group (periodSummary).
void addReportRoutes(Router &router, ServerContext &context);
