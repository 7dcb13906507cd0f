#pragma once

#include "core/json.h"
#include "core/local_dates.h"
#include "store/invoice_reports.h"

#include <optional>
#include <vector>

// The summary of a period's confirmed invoices, as GET /api/v1/reports/summary answers it:
// "from" and "to" (the local dates asked, null when open); "types": for FV, EV, FA and EA
// always, {"count", "total"}; "gross" (the sales, FV and EV), "creditNotes" (FA and EA) and
// "net" (gross less credit notes), each {"count" (not in "net"), "total", "groups" (A to F,
// each {"amount"}, and for B and D, which carry VAT, "beforeTax" and "vat" as well),
// "specificTaxes", "aib"}. Every amount is a whole number of FCFA from the authority's figures.
Json periodSummary(const std::optional<LocalDate> &from, const std::optional<LocalDate> &to,
                   const std::vector<ConfirmedTotals> &totals);
