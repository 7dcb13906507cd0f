#pragma once

#include "model/json.h"

#include <QtGlobal>

// The total of a list of article maps as the local simulation reports it: for each map,
// "price" (0 when missing or null) × "quantity" (1 when missing or null) + "taxSpecific" (0 when
// missing or null), its integer part truncated toward zero, summed over the maps. Rounding
// happens per article, before summing, so it may differ by a unit from the running total.
//
// A member that is not a number counts as when it is missing, and an article whose amount is
// not finite or does not fit in 64 bits, or would take the sum out of 64 bits, counts as 0.
qint64 estimatedTotal(const Json &items);
