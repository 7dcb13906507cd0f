/*
 * Reads the user record through jsonMember, so a null or malformed record gives empty texts or the
 * default environment instead of an exception.
 */
#include "model/user_record.h"

namespace userRecord {

Json company(const Json &user)
{
    const Json &company = jsonMember(user, "company");
    return company.is_object() ? company : Json::object();
}

QString companyText(const Json &user, const char *key)
{
    // company() returns by value; this copy must stay alive while `value` refers into it, as in
    // environment().
    const Json company = userRecord::company(user);
    const Json &value = jsonMember(company, key);
    return value.is_null() ? QString() : jsonText(value);
}

QString fullName(const Json &user)
{
    const Json &value = jsonMember(user, "fullName");
    return value.is_null() ? QString() : jsonText(value);
}

QString environment(const Json &user)
{
    const Json company = userRecord::company(user);
    const Json &value = jsonMember(company, "environment");
    return value.is_null() ? QStringLiteral("inconnu") : jsonText(value);
}

} // namespace userRecord
