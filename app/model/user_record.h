#pragma once

#include "model/json.h"

#include <QString>

// What the screens read of the user record of the login answer.
namespace userRecord {

// The "company" member, or an empty object when it is missing or not an object.
Json company(const Json &user);
// A member written as text ("ifu" may be a number); empty when missing or null.
QString companyText(const Json &user, const char *key);
QString fullName(const Json &user);
// The authority's environment that the company's invoices go to ("company" → "environment" as
// text), "inconnu" when the record has none.
QString environment(const Json &user);

} // namespace userRecord
