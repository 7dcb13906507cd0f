/*
 * Gathers the route registrations of the API in one place.
 */
#include "api/routes.h"

#include "api/client_endpoints.h"
#include "api/invoice_actions.h"
#include "api/invoice_export.h"
#include "api/invoice_listing.h"
#include "api/login_endpoint.h"
#include "api/reports_endpoint.h"
#include "api/server_info_endpoint.h"

// The handlers keep references into the context, so it must outlive the router; a new group of
// endpoints is added here.
void addRoutes(Router &router, ServerContext &context)
{
    addLoginRoute(router, context);
    addClientRoutes(router, context);
    addInvoiceListingRoute(router, context);
    addInvoiceExportRoute(router, context);
    addInvoiceActionRoutes(router, context);
    addReportRoutes(router, context);
    addServerInfoRoute(router, context);
}
