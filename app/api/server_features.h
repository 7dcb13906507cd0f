#pragma once

#include "model/json.h"

// What an invoicing server offers beyond the listing by status, as GET /api/v1/server-info lists
// it. A server without that request offers none of it.
struct ServerFeatures
{
    bool search = false;    // "invoice-search": the listing's "q"
    bool period = false;    // "invoice-period": the listing's "from" and "to"
    bool summary = false;   // "period-summary": GET /api/v1/reports/summary
    bool exportCsv = false; // "invoice-export-csv": GET /api/v1/invoices/export

    // The features named in the "features" list of a server-info result map; none for any
    // other value.
    static ServerFeatures of(const Json &serverInfo);

    bool any() const { return search || period || summary || exportCsv; }
};
