#pragma once

#include "api/server_context.h"
#include "http/router.h"

// GET /api/v1/invoices/export: the invoices that the listing's filters pick
// (invoiceFilterParams), newest first, as a CSV file (invoice_csv.h) streamed as it is read, so
// that the server never holds the whole list.
void addInvoiceExportRoute(Router &router, ServerContext &context);
