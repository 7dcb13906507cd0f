#pragma once

#include "model/json.h"
#include "model/period_summary.h"

// Reads the answer of GET /api/v1/reports/summary. Every figure must be a whole number of 64 bits
// (counts not negative), every group and type present, B and D with their amount before tax and
// their VAT; anything else throws FormatFailure naming the first member at fault.
PeriodSummary readPeriodSummary(const Json &answer);
