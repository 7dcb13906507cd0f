/*
 * Converts between the JSON record of a client and the texts that are shown or typed.
 */
#include "model/client_record.h"

#include <QStringList>

namespace clientRecord {

QString text(const Json &client, const char *key) { return jsonMemberText(client, key); }

QString summary(const Json &client)
{
    QStringList parts;
    for (const char *key : {"ifu", "contact", "address"}) {
        const QString value = text(client, key);
        // Skipping empty values avoids doubled separators: "123", no contact and "Cotonou" give
        // "123 · Cotonou".
        if (!value.isEmpty())
            parts << value;
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

Json fromFields(const QString &name, const QString &ifu, const QString &contact,
                const QString &address)
{
    Json client = Json::object();
    // A blank field is sent as "" rather than left out.
    client["name"] = toUtf8(name.trimmed());
    client["ifu"] = toUtf8(ifu.trimmed());
    client["contact"] = toUtf8(contact.trimmed());
    client["address"] = toUtf8(address.trimmed());
    return client;
}

} // namespace clientRecord
