#pragma once

#include "http/http_message.h"
#include "store/invoice_filter.h"

#include <string>
#include <variant>

// The filters of the invoice listing and its export, read from the query: "status", "type"
// (FV, EV, FA, EA), "from" and "to" (local dates YYYY-MM-DD, both included, on "createdAt"),
// and "q" (part of the MECeF/DGI code, of the buyer's name or IFU, ignoring case and accents;
// or the invoice's id, with or without "#"). Gives the filter, or the French message of a 400
// for the first parameter that is malformed.
std::variant<InvoiceFilter, std::string> invoiceFilterParams(const HttpRequest &request);
