#pragma once

#include "model/json.h"

#include <QString>

// What the screens read of a saved client ("id", "name", "ifu", "contact", "address"). Any value
// is read as text and a missing one as empty; other members are kept untouched by whoever holds
// the record.
namespace clientRecord {

// The member `key` as text: a number as its digits, "" when missing or null.
QString text(const Json &client, const char *key);

// The row's second line: "ifu", "contact" and "address" in that order, without the empty ones,
// joined by " · ".
QString summary(const Json &client);

// The record sent when saving: exactly "name", "ifu", "contact", "address", in that order, each
// the trimmed text.
Json fromFields(const QString &name, const QString &ifu, const QString &contact,
                const QString &address);

} // namespace clientRecord
