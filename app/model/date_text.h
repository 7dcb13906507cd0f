#pragma once

#include "model/json.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <optional>

// Dates of the stored records, as the server writes them (ISO 8601) and as the screens show
// them.

// Reads an ISO 8601 date or date-time: "YYYY-MM-DD", optionally followed by "T" or a space and
// "hh:mm", optional ":ss", an optional fraction (after "." or ","), and an optional zone ("Z",
// "+hh:mm", "+hhmm" or "+hh"). A time with a zone is converted to the machine's local time; one
// without is taken as local time already; a date alone is its midnight. Anything else, and any
// field out of range, reads as nothing.
std::optional<QDateTime> readIsoDateTime(QStringView text);

// A stored date as day/month/year hour:minute in local time ("05/03/2024 10:07"), or
// "Date inconnue" when `value` is not a text or does not read.
QString formatDate(const Json &value);
