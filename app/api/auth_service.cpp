/*
 * Performs one login as a coroutine and turns the HTTP answer into a result map or a
 * FormatFailure. Members are read only before the single wait; afterwards the work uses the
 * coroutine's own copies. Status 200 leads to the success map, and any other status, even 201, is
 * read as a refusal.
 */
#include "api/auth_service.h"

#include "api/failures.h"
#include "api/http_client.h"

namespace {

QString unreadableRefusal(int status)
{
    return QStringLiteral("Le serveur a refusé la connexion (HTTP %1) sans message lisible.")
        .arg(status);
}

} // namespace

AuthService::AuthService(const QString &baseUrl) : m_baseUrl(normaliseBaseUrl(baseUrl)) {}

QCoro::Task<Json> AuthService::login(QString email, QString password) const
{
    const Json body{{"email", toUtf8(email)}, {"password", toUtf8(password)}};
    HttpRequest request{"POST",
                        QUrl(m_baseUrl + QStringLiteral("/api/v1/login")),
                        {{"Content-Type", "application/json"}},
                        encodeJsonBody(body)};

    HttpClient client;
    const HttpResponse response = co_await client.send(std::move(request));
    // The response is held by value, so the connection can go before decoding. If the wait throws,
    // the client's destructor closes it instead.
    client.close();

    if (response.statusCode == 200) {
        const Json answer = decodeObject(response);
        const Json &token = jsonMember(answer, "token");
        const Json &user = jsonMember(answer, "user");
        if (!token.is_null() && !token.is_string())
            throw FormatFailure(QStringLiteral("Le jeton de session reçu n'est pas un texte."));
        if (!user.is_null() && !user.is_object())
            throw FormatFailure(QStringLiteral("L'utilisateur reçu n'est pas un objet JSON."));
        Json result{{"status", "success"}};
        if (!user.is_null())
            result["user"] = user;
        if (!token.is_null())
            result["token"] = token;
        co_return result;
    }

    // Declared outside the try because `error` below refers into it. An undecodable refusal, such
    // as an HTML page sent with 502, is reported with its status instead of the decoding error.
    Json answer;
    try {
        answer = decodeObject(response);
    } catch (const FormatFailure &) {
        throw FormatFailure(unreadableRefusal(response.statusCode));
    }
    const Json &error = jsonMember(answer, "error");
    if (error.is_null())
        co_return Json{
            {"status", "error"},
            {"message",
             toUtf8(QStringLiteral("Identifiants invalides (HTTP %1)").arg(response.statusCode))}};
    if (!error.is_string())
        throw FormatFailure(unreadableRefusal(response.statusCode));
    co_return Json{{"status", "error"}, {"message", error}};
}
