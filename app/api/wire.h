#pragma once

#include "model/json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

// What every request and response of the invoicing server protocol looks like on the wire,
// and the rules that read an answer: charset decoding, JSON objects and error messages.

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// The value of the first header named `name` (case-insensitive), or nothing.
std::optional<QByteArray> headerValue(const HttpHeaders &headers, const QByteArray &name);

struct HttpResponse
{
    int statusCode = 0;
    HttpHeaders headers;
    QByteArray body;

    std::optional<QByteArray> header(const QByteArray &name) const
    {
        return headerValue(headers, name);
    }
};

// The base URL with its trailing run of "/" removed; everything else unchanged.
QString normaliseBaseUrl(const QString &baseUrl);

// The compact UTF-8 JSON text of a request body, members in their order, non-ASCII unescaped.
QByteArray encodeJsonBody(const Json &body);

// The body as text, decoded strictly with the charset its Content-Type names: UTF-8 for
// application/json without charset, Latin-1 when the charset is missing or unknown. Throws
// FormatFailure on an unreadable Content-Type or on bytes invalid in that charset.
QString decodeBodyText(const HttpResponse &response);

// The body parsed as JSON; throws FormatFailure when it cannot be decoded or when the JSON
// reader refuses it for any reason (syntax, a number beyond the range of a double).
Json decodeJson(const HttpResponse &response);

// The body as a JSON object; throws FormatFailure otherwise ("La réponse du serveur doit être
// un objet JSON." when it is JSON of another kind).
Json decodeObject(const HttpResponse &response);

// One French message describing a refused answer, whatever its body holds.
QString errorMessage(const HttpResponse &response);
