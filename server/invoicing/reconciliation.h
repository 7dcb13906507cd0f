#pragma once

#include "core/json.h"

#include <cstdint>

// Compares the server's estimate with the authority's figures: {"estimatedTotal",
// "dgiTotal", "mismatches"}, where "mismatches" names in French each amount that differs
// (per tax group, specific taxes, AIB, total) when the totals differ, and is empty otherwise.
Json reconcile(const Json &envelope, std::int64_t estimatedTotal, const Json &authorityFigures);

// The server's estimate: the client's total plus the AIB by the authority's rule.
std::int64_t estimateTotal(const Json &envelope);
