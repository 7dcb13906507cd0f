#pragma once

#include <string>
#include <string_view>

// True when the text is one of the statuses an invoice can have here: "submitting",
// "awaiting_confirmation", "total_mismatch", "rejected", "request_failed",
// "submission_uncertain", "invalid_response", "configuration_error", "confirming",
// "confirmation_uncertain", "confirmation_failed", "confirmed", "cancellation_uncertain",
// "cancellation_failed", "cancelled".
bool isInvoiceStatus(std::string_view status);

// The status as the history of the desktop client names it ("confirmed": "Confirmée"); an
// unknown status is its own label, an empty one "État inconnu".
std::string statusLabel(std::string_view status);
