#pragma once

#include "core/json.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The authority's computation of an invoice, as the simulator applies it:
// - prices include tax; per tax group, "taa".."taf" is the sum of round(price × quantity);
// - groups B and D carry 18 % VAT: "hab"/"had" = round(group total ÷ 1.18), "vab"/"vad" the
//   difference; A (exempt), C (export), E and F carry none;
// - "ts" is the sum of the specific taxes;
// - "aib" = round(rate × total before tax), rate 1 % for AIB group A and 5 % for B, where the
//   total before tax is taa + hab + tac + had + tae + taf;
// - "total" = taa + tab + tac + tad + tae + taf + ts + aib.
// Rounding is to the nearest whole FCFA, halves away from zero.
struct TaxFigures
{
    std::array<std::int64_t, 6> groups{}; // A..F
    std::int64_t hab = 0, vab = 0, had = 0, vad = 0;
    std::int64_t ts = 0;
    std::int64_t aib = 0;
    std::int64_t total = 0;

    // The figures as the authority answers them ("taa".."taf", "hab", "vab", "had", "vad",
    // "ts", "aib", "total").
    Json toJson() const;
};

// `items` must have passed the envelope checks (integer price, real quantity, group A-F).
TaxFigures computeTaxFigures(const Json &items, const std::optional<std::string> &aibGroup);

// The client's own estimate: per article price × quantity + specific tax, truncated toward
// zero, summed.
std::int64_t clientTotal(const Json &items);

// The name of a group's key in the authority's answer: 'B' gives "tab".
std::string groupKey(char group);
