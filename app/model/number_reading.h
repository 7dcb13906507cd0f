#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// How the invoice form reads the numbers typed by the user. Every amount and every quantity of
// the form goes through these readers, so that what the running total counts and what is sent
// agree on what a number is.
//
// Accepted forms, with white space allowed before and after:
// - integers: ASCII decimal digits with an optional "+" or "-" ("12", "-5", "+0012");
// - reals: the same, with an optional decimal point and an optional exponent ("2.5", ".5", "3.",
//   "1e3", "-2.5E-1").
// Nothing else reads: "12abc", "1 500", "1,5", "0x10", "Infinity", "NaN", "" all give nothing.
// A value that does not fit (an integer outside 64 bits, a real whose magnitude is too large or
// too small for a double) gives nothing as well, so a read real is always finite.

std::optional<qint64> readInteger(QStringView text);

std::optional<double> readReal(QStringView text);

// An amount in FCFA where "," may be typed as a thousands separator: every "," is removed, then
// the rest is read as an integer ("1,500" gives 1500, " 1,500 " too, "1 500" nothing).
std::optional<qint64> readGroupedInteger(QStringView text);

// A whole double as a 64-bit integer, or nothing when it is not finite or lies outside 64 bits
// (where a plain conversion would be undefined).
std::optional<qint64> wholeToInt64(double whole);
