/*
 * Turns the bytes of an HTTP answer into text, then JSON, then an object, each step calling the
 * one before: decodeObject calls decodeJson, which calls decodeBodyText. The Content-Type header
 * picks the charset through parseMediaType and knownCharset, and a body that fails on the way ends
 * in a FormatFailure with a French message. errorMessage runs the same chain on a refused answer
 * but catches that failure, so that it still has a sentence to give.
 */
#include "api/wire.h"

#include "api/failures.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>

namespace {

// The characters of an HTTP token, as ASCII ranges; a byte of 0x80 or above matches none of them
// and so ends the token.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

struct MediaType
{
    QByteArray type; // "type/subtype", lower case
    // Absent and unknown are different cases: only an absent charset lets application/json default
    // to UTF-8, while a present one that is unknown, even charset="", leads to Latin-1.
    std::optional<QByteArray> charset;
};

// Reads a Content-Type value: type "/" subtype *( ";" parameter ), parameter values as
// tokens or quoted strings. Anything else is unreadable.
std::optional<MediaType> parseMediaType(const QByteArray &value)
{
    // The single cursor that both lambdas below advance; each read of value[i] must be guarded by
    // i < n.
    qsizetype i = 0;
    const qsizetype n = value.size();
    const auto skipSpace = [&] {
        while (i < n && (value[i] == ' ' || value[i] == '\t'))
            ++i;
    };
    // Returns an empty array without moving when no token starts here, so callers test for empty.
    const auto token = [&]() -> QByteArray {
        const qsizetype start = i;
        while (i < n && isTokenChar(value[i]))
            ++i;
        return value.mid(start, i - start);
    };

    MediaType media;
    skipSpace();
    const QByteArray type = token();
    // No space is allowed before the "/": "text /csv" stops on the space and is unreadable.
    if (type.isEmpty() || i >= n || value[i] != '/')
        return std::nullopt;
    ++i;
    const QByteArray subtype = token();
    if (subtype.isEmpty())
        return std::nullopt;
    media.type = (type + '/' + subtype).toLower();
    skipSpace();
    while (i < n) {
        if (value[i] != ';')
            return std::nullopt;
        ++i;
        skipSpace();
        if (i >= n)
            break;
        // An empty parameter is tolerated: in "text/csv;;charset=utf-8" the cursor stays on the
        // second ";", which the next turn consumes. The break above accepts a trailing ";"
        // likewise.
        if (value[i] == ';')
            continue;
        const QByteArray name = token().toLower();
        if (name.isEmpty() || i >= n || value[i] != '=')
            return std::nullopt;
        ++i;
        QByteArray parameterValue;
        if (i < n && value[i] == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                const char c = value[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // The byte after a backslash is taken literally, so \" does not close the string:
                // "a\"b" gives a"b. A backslash at the very end has nothing to escape and makes
                // the value unreadable.
                if (c == '\\') {
                    if (i >= n)
                        return std::nullopt;
                    parameterValue += value[i++];
                } else {
                    parameterValue += c;
                }
            }
            if (!closed)
                return std::nullopt;
        } else {
            parameterValue = token();
            if (parameterValue.isEmpty())
                return std::nullopt;
        }
        // The first charset wins; later ones are ignored but must still be well formed.
        if (name == "charset" && !media.charset)
            media.charset = parameterValue;
        skipSpace();
    }
    return media;
}

enum class Charset { utf8, latin1, ascii };

// The charsets this client reads, under their registered names and aliases.
std::optional<Charset> knownCharset(const QByteArray &name)
{
    static const std::pair<const char *, Charset> names[] = {
        {"utf-8", Charset::utf8},
        {"utf8", Charset::utf8},
        {"csutf8", Charset::utf8},
        {"iso-8859-1", Charset::latin1},
        {"iso_8859-1:1987", Charset::latin1},
        {"iso_8859-1", Charset::latin1},
        {"iso-ir-100", Charset::latin1},
        {"latin1", Charset::latin1},
        {"l1", Charset::latin1},
        {"ibm819", Charset::latin1},
        {"cp819", Charset::latin1},
        {"csisolatin1", Charset::latin1},
        {"us-ascii", Charset::ascii},
        {"ascii", Charset::ascii},
        {"iso-ir-6", Charset::ascii},
        {"ansi_x3.4-1968", Charset::ascii},
        {"ansi_x3.4-1986", Charset::ascii},
        {"iso_646.irv:1991", Charset::ascii},
        {"iso646-us", Charset::ascii},
        {"us", Charset::ascii},
        {"ibm367", Charset::ascii},
        {"cp367", Charset::ascii},
        {"csascii", Charset::ascii},
    };
    // The table's names must be in lower case, because the name is lowered before the comparison.
    // Trimming matters for quoted values, which may hold spaces.
    const QByteArray lower = name.trimmed().toLower();
    for (const auto &[known, charset] : names)
        if (lower == known)
            return charset;
    return std::nullopt;
}

QString charsetName(Charset charset)
{
    switch (charset) {
    case Charset::utf8: return QStringLiteral("UTF-8");
    case Charset::latin1: return QStringLiteral("ISO-8859-1");
    case Charset::ascii: return QStringLiteral("US-ASCII");
    }
    return {};
}

FormatFailure invalidBytes(Charset charset)
{
    return FormatFailure(
        QStringLiteral("La réponse du serveur contient des octets invalides en %1.")
            .arg(charsetName(charset)));
}

} // namespace

std::optional<QByteArray> headerValue(const HttpHeaders &headers, const QByteArray &name)
{
    // Repeated headers are not joined: the earliest in the list hides the others.
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

QString normaliseBaseUrl(const QString &baseUrl)
{
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    QString normalised = baseUrl;
    return normalised.replace(trailingSlashes, QString());
}

// dump() throws a Json exception, not a FormatFailure, on a string that is not valid UTF-8, so
// texts must be converted before they go into `body`.
QByteArray encodeJsonBody(const Json &body) { return QByteArray::fromStdString(body.dump()); }

QString decodeBodyText(const HttpResponse &response)
{
    // Latin-1 gives every byte a character, so this default cannot fail on the body.
    Charset charset = Charset::latin1;
    if (const auto contentType = response.header("Content-Type")) {
        const auto media = parseMediaType(*contentType);
        if (!media)
            throw FormatFailure(QStringLiteral("En-tête Content-Type illisible : « %1 ».")
                                    .arg(QString::fromLatin1(*contentType)));
        if (media->charset)
            charset = knownCharset(*media->charset).value_or(Charset::latin1);
        else if (media->type == "application/json")
            charset = Charset::utf8;
    }

    const QByteArray &bytes = response.body;
    switch (charset) {
    case Charset::latin1: return QString::fromLatin1(bytes);
    case Charset::ascii:
        if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; }))
            throw invalidBytes(charset);
        return QString::fromLatin1(bytes);
    case Charset::utf8: {
        // Stateless makes a sequence cut off at the end of the body an error instead of keeping it
        // for a next call.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless
                                   | QStringDecoder::Flag::ConvertInitialBom);
        // decode() is lazy and converts when assigned to a QString; with `auto` here, hasError()
        // would be asked before any byte was read.
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            throw invalidBytes(charset);
        return text;
    }
    }
    return {};
}

Json decodeJson(const HttpResponse &response)
{
    // The parser gets UTF-8 whatever the charset on the wire, so the offset reported below counts
    // bytes of this text: an "é" received as one Latin-1 byte counts as two.
    const std::string text = decodeBodyText(response).toStdString();
    try {
        return Json::parse(text);
    } catch (const Json::parse_error &error) {
        throw FormatFailure(
            QStringLiteral("La réponse du serveur n'est pas un JSON valide (octet %1).")
                .arg(error.byte));
    } catch (const Json::out_of_range &) {
        // A number beyond the range of a double, such as 1e400.
        throw FormatFailure(
            QStringLiteral("La réponse du serveur contient un nombre hors limites."));
    } catch (const Json::exception &) {
        // The base class of the two exceptions above, so it must be caught last or it would hide
        // their messages.
        throw FormatFailure(QStringLiteral("La réponse du serveur n'est pas un JSON lisible."));
    }
}

Json decodeObject(const HttpResponse &response)
{
    Json value = decodeJson(response);
    if (!value.is_object())
        throw FormatFailure(QStringLiteral("La réponse du serveur doit être un objet JSON."));
    return value;
}

// Tries the places where a message may stand and returns at the first hit: "error" as an object
// with its details, "error" as a text, the top-level "message", the DGI submission, and last a
// generic sentence with the status.
QString errorMessage(const HttpResponse &response)
{
    const int status = response.statusCode;
    Json body;
    try {
        body = decodeObject(response);
    } catch (const FormatFailure &) {
        return QStringLiteral("Réponse serveur invalide (HTTP %1).").arg(status);
    }

    const Json &error = jsonMember(body, "error");
    // For {"message": "A", "details": ["B", "", 3, "C"]} the result is "A B C": empty and non-text
    // details are skipped.
    if (const auto message = jsonString(error, "message")) {
        const Json &details = jsonMember(error, "details");
        QStringList parts;
        if (details.is_array())
            for (const Json &detail : details)
                if (detail.is_string() && !detail.get_ref<const std::string &>().empty())
                    parts << fromUtf8(detail.get_ref<const std::string &>());
        const QString joined = parts.join(QLatin1Char(' '));
        return joined.isEmpty() ? *message : *message + QLatin1Char(' ') + joined;
    }
    if (error.is_string())
        return fromUtf8(error.get_ref<const std::string &>());
    if (const auto message = jsonString(body, "message"))
        return *message;

    const Json &submission = jsonMember(jsonMember(body, "dgiResponses"), "submission");
    if (submission.is_object()) {
        // Only a missing or null "errorDesc" gives way to "message"; an empty or non-text one
        // leads on to the generic sentence.
        const Json &errorDesc = jsonMember(submission, "errorDesc");
        const Json &description =
            errorDesc.is_null() ? jsonMember(submission, "message") : errorDesc;
        if (description.is_string() && !description.get_ref<const std::string &>().empty()) {
            const QString text = fromUtf8(description.get_ref<const std::string &>());
            const auto code = jsonString(submission, "errorCode");
            if (code && !code->isEmpty())
                return text + QStringLiteral(" (code DGI : ") + *code + QLatin1Char(')');
            return text;
        }
    }
    return QStringLiteral("Erreur serveur (HTTP %1).").arg(status);
}
