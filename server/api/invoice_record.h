#pragma once

#include "store/invoices.h"

#include <nlohmann/json.hpp>

namespace fiscadesk::api {

// A stored invoice in the shape the client reads: "id", "type", "status", "createdAt",
// "confirmedAt", "companyName", "ifu", "dgiUid", "estimatedTotal", "dgiTotal",
// "reconciliation", "request", "dgiResponses". Values not known yet are null.
nlohmann::ordered_json invoiceRecord(const store::Invoice& invoice);

}  // namespace fiscadesk::api
