#pragma once

#include <QString>
#include <QtGlobal>
#include <nlohmann/json.hpp>
#include <optional>

// JSON values keep their member order and the difference between 2 and 2.0, as sent and as
// received.
using Json = nlohmann::ordered_json;

inline std::string toUtf8(const QString &text) { return text.toStdString(); }
inline QString fromUtf8(const std::string &text) { return QString::fromStdString(text); }

// A JSON value written as text: a text as itself, a number in decimal (42 gives "42", 2.0
// gives "2.0"), true/false, and "null" for null. Objects and lists give their compact JSON.
QString jsonText(const Json &value);

// The value as standard JSON text, indented by two spaces per level with one member or element
// per line, members in their stored order, non-ASCII letters written as they are, integers
// without a decimal point and reals with one (2.0 stays "2.0"). Bytes that are not UTF-8
// inside texts are written as U+FFFD; never throws.
QString formatJson(const Json &value);

// The member `key` of `object` when it is a text; otherwise nothing. Never throws.
std::optional<QString> jsonString(const Json &object, const char *key);

// The member `key` of `object`, or null when `object` is not an object or lacks it.
const Json &jsonMember(const Json &object, const char *key);

// `value` when it is a JSON integer that fits in 64 bits; nothing for a real (2.0 included), an
// integer beyond 64 bits or anything else.
std::optional<qint64> jsonInteger(const Json &value);

// The member `key` of `object` turned into text with `jsonText`, or "" when `object` is not an
// object, lacks it or holds null there.
QString jsonMemberText(const Json &object, const char *key);
