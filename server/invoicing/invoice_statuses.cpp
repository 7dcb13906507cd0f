#include "invoicing/invoice_statuses.h"

#include <algorithm>
#include <array>

bool isInvoiceStatus(std::string_view status)
{
    static constexpr std::array<std::string_view, 15> statuses = {"submitting",
                                                                  "awaiting_confirmation",
                                                                  "total_mismatch",
                                                                  "rejected",
                                                                  "request_failed",
                                                                  "submission_uncertain",
                                                                  "invalid_response",
                                                                  "configuration_error",
                                                                  "confirming",
                                                                  "confirmation_uncertain",
                                                                  "confirmation_failed",
                                                                  "confirmed",
                                                                  "cancellation_uncertain",
                                                                  "cancellation_failed",
                                                                  "cancelled"};
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}
