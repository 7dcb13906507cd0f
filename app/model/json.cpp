/*
 * Gives the other units a tolerant way to read JSON: lookups go through jsonMember, which answers
 * null for a missing member or a wrong shape, and its callers test the type before they convert.
 */
#include "model/json.h"

#include <limits>

QString jsonText(const Json &value)
{
    if (value.is_string())
        return fromUtf8(value.get_ref<const std::string &>());
    return fromUtf8(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString formatJson(const Json &value)
{
    return fromUtf8(value.dump(2, ' ', false, Json::error_handler_t::replace));
}

std::optional<QString> jsonString(const Json &object, const char *key)
{
    const Json &member = jsonMember(object, key);
    if (!member.is_string())
        return std::nullopt;
    return fromUtf8(member.get_ref<const std::string &>());
}

const Json &jsonMember(const Json &object, const char *key)
{
    // Static because the function returns a reference: the null must outlive the call.
    static const Json null;
    if (!object.is_object())
        return null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

QString jsonMemberText(const Json &object, const char *key)
{
    const Json &member = jsonMember(object, key);
    return member.is_null() ? QString() : jsonText(member);
}

std::optional<qint64> jsonInteger(const Json &value)
{
    if (value.is_number_unsigned()) {
        // Unsigned values come first because is_number_integer() is true for them too, and 2^63
        // read straight as qint64 would turn negative.
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(unsignedValue);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    return std::nullopt;
}
