#pragma once

#include "model/json.h"

#include <QString>
#include <optional>
#include <vector>

// How the screens read a stored invoice (the server's record, kept as received): its parts,
// the text of its values and the amounts derived from it. A record is never rejected: a member
// that is missing or of another type falls back to an empty object or list, "—", 0 or nothing,
// as each reader says. Nothing here throws on the record's content.
namespace invoiceRecord {

// What a missing or empty plain value shows: "—".
QString missingValue();

// `value` when it is an object, else an empty object.
Json asMap(const Json &value);
// When `value` is a list, its elements that are objects, in order; else an empty list.
std::vector<Json> asMapList(const Json &value);

// A plain value's text: a text as itself, an integer in decimal ("2", "-15"), a real in the
// shortest form that reads back to it, always with a point ("2.0", "1.5"), true and false as
// such, an object or a list as compact JSON; "—" when null or when that text is empty.
QString value(const Json &value);

// The member `key` written as text like `value`, or nothing when it is missing or null.
std::optional<QString> text(const Json &object, const char *key);

// The text of "status", or the empty text when it is missing.
QString status(const Json &record);

// The request as sent ("request"), and the authority's answers to the submission and to the
// confirmation ("dgiResponses" > "submission" / "confirmation"); empty objects when missing.
Json request(const Json &record);
Json submission(const Json &record);
Json confirmation(const Json &record);

// The confirmation's "qrCode" when it is a non-empty text.
std::optional<QString> qrCode(const Json &record);

// An article's amount: price × quantity + taxSpecific, each 0 when not a number. Integers stay
// integers (when they fit in 64 bits); a real operand makes the result real.
Json lineTotal(const Json &article);

struct GroupTotal
{
    QString group;
    Json amount; // a number
};

// The sum of price × quantity (without the specific tax) per tax group, each group once, in the
// order of its first article. Articles without a group, or with an empty one, are left out.
std::vector<GroupTotal> groupTotals(const std::vector<Json> &articles);

// The amount shown for `group`: the submission's own figure for the group ("taa" for "A", ...
// "taf" for "F") when it is a number, else the local sum.
Json groupAmountShown(const GroupTotal &group, const Json &submission);

// The sum of every article's "taxSpecific" (non-numbers count 0, negatives count), or nothing
// when no article has one greater than 0.
std::optional<Json> specificTaxTotal(const std::vector<Json> &articles);

// True when the record has the authority's total ("dgiTotal" present and not null).
bool hasAuthorityTotal(const Json &record);
// The total to show: "dgiTotal" when present, else "estimatedTotal"; null when neither is
// there. It may be of any type: callers show it only when it is a number.
Json totalToShow(const Json &record);

// What remains to be credited on a sale: its "dgiTotal" less its "creditedTotal" (the total of
// its confirmed credit notes, which the server adds to the record of a sale); nothing when either
// is not a number.
std::optional<Json> remainingToCredit(const Json &record);

} // namespace invoiceRecord
