#pragma once

#include "model/json.h"

// A month's summary as the invoicing server answers GET /api/v1/reports/summary: 41 sales, 2
// export sales and one credit note, groups A, B (18 % VAT) and C, specific taxes and AIB.
Json periodSummaryAnswer();
