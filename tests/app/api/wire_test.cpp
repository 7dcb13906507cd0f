// What goes on the wire and how answers are read: URLs, headers, bodies, charsets, error
// messages, redirects and closing a service with a request in flight.

#include "api/failures.h"
#include "api/invoice_service.h"
#include "await_task.h"
#include "recording_server.h"

#include <QCoroTask>
#include <gtest/gtest.h>

namespace {

using Reply = RecordingServer::Reply;

// Builds an answer in memory, so decoding can be tested without a server. Without a content type
// the header is absent, which differs from an empty one: the charset test expects Latin-1 for the
// first and a format failure for the second.
HttpResponse response(int status, QByteArray body, std::optional<QByteArray> contentType)
{
    HttpResponse r{status, {}, std::move(body)};
    if (contentType)
        r.headers.append({"Content-Type", *contentType});
    return r;
}

// Deduces the result type from the task and takes it by rvalue, since a QCoro::Task can be moved
// but not copied. The parameter has a name and is therefore an lvalue inside, so it has to be
// moved again.
template<typename T>
T run(QCoro::Task<T> &&task)
{
    return awaitTask(std::move(task));
}

// Trailing slashes are removed when the service is built, so "///" and "" lead to the same target,
// while a path prefix is kept: "/prefix//" gives "/prefix/api/v1/clients".
TEST(Wire, RequestUrlKeepsExactlyOneSlashAfterTheBaseUrl)
{
    RecordingServer server;
    const struct
    {
        QString suffix;
        QByteArray target;
    } cases[] = {
        {"", "/api/v1/clients"},
        {"/", "/api/v1/clients"},
        {"///", "/api/v1/clients"},
        {"/prefix//", "/prefix/api/v1/clients"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.suffix.toStdString());
        server.enqueue(Reply::json(200, R"({"data": []})"));
        InvoiceService service(server.baseUrl() + c.suffix, std::nullopt);
        // The stored address ends without a slash, so the expected value is the server's own
        // address, plus "/prefix" in the one case that has it.
        EXPECT_EQ(service.baseUrl(),
                  server.baseUrl() + (c.suffix.startsWith("/prefix") ? "/prefix" : ""));
        // An empty search text adds no query to the target; the expected targets have no "?q=".
        run(service.listClients(QString()));
        EXPECT_EQ(server.requests().last().target, c.target);
    }
}

TEST(Wire, EveryRequestCarriesJsonContentTypeAndTheTokenOnlyWhenThereIsOne)
{
    RecordingServer server;
    InvoiceService withToken(server.baseUrl(), QStringLiteral("t"));
    InvoiceService withoutToken(server.baseUrl(), std::nullopt);

    // The empty pagination object is needed: listInvoices rejects an answer without one, and the
    // test would end with an exception.
    server.enqueue(Reply::json(200, R"({"data": [], "pagination": {}})"));
    run(withToken.listInvoices(1, InvoiceFilter{}));
    server.enqueue(Reply::json(204, ""));
    run(withToken.deleteClient(QStringLiteral("7")));
    server.enqueue(Reply::json(200, R"({"data": []})"));
    run(withoutToken.listClients(QStringLiteral("x")));

    // An ASSERT and not an EXPECT, because the indexes used below would be out of range if a
    // request were missing.
    ASSERT_EQ(server.requests().size(), 3);
    for (const auto &request : server.requests()) {
        SCOPED_TRACE(request.method.toStdString());
        // Holds for GET and DELETE too, though these requests have nothing to describe. The count
        // on the next line makes sure that the HTTP client does not add a second header of its
        // own.
        EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
        EXPECT_EQ(request.headerCount("Content-Type"), 1);
    }
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].header("Authorization"), QByteArray("Bearer t"));
    EXPECT_EQ(server.requests()[1].method, "DELETE");
    EXPECT_EQ(server.requests()[1].header("Authorization"), QByteArray("Bearer t"));
    // Without a token the header must be absent, not sent as "Bearer " with nothing after it.
    EXPECT_EQ(server.requests()[2].headerCount("Authorization"), 0);
}

TEST(Wire, CookiesSetByTheServerAreNeverSentBack)
{
    RecordingServer server;
    InvoiceService service(server.baseUrl(), QStringLiteral("t"));
    Reply withCookie = Reply::json(200, R"({"data": []})");
    // With Path=/ the cookie applies to every path of this server, so a client that kept cookies
    // would return it with both later requests.
    withCookie.headers.append({QByteArray("Set-Cookie"), QByteArray("s=1; Path=/")});
    server.enqueue(withCookie);
    server.enqueue(Reply::json(200, R"({"data": []})"));
    server.enqueue(Reply::json(204, ""));

    run(service.listClients(QString()));
    // The two calls after the cookie use different methods and targets, so the rule is checked on
    // more than a repetition of the first request.
    run(service.listClients(QStringLiteral("x")));
    run(service.deleteClient(QStringLiteral("7")));
    ASSERT_EQ(server.requests().size(), 3);
    for (const auto &request : server.requests()) {
        SCOPED_TRACE(request.target.toStdString());
        EXPECT_EQ(request.headerCount("Cookie"), 0);
    }
}

TEST(Wire, BodyIsCompactUtf8InMemberOrderWithItsLength)
{
    RecordingServer server;
    InvoiceService service(server.baseUrl(), QStringLiteral("t"));
    server.enqueue(Reply::json(201, R"({"id": 1})"));
    // The members are not in alphabetical order, so a Json type that sorted its keys would send
    // "address" first and fail. The empty "ifu" must be sent too, not left out.
    const Json client{{"name", "Société Générale d'Été"},
                      {"ifu", ""},
                      {"contact", "+229 97"},
                      {"address", "Cotonou"}};
    run(service.saveClient(client, std::nullopt));

    const auto &request = server.requests().last();
    const QByteArray expected =
        R"({"name":"Société Générale d'Été","ifu":"","contact":"+229 97","address":"Cotonou"})";
    EXPECT_EQ(request.body, expected);
    // The name has six accented letters of two bytes each, so the length in bytes is 6 more than
    // the number of characters.
    EXPECT_EQ(request.header("Content-Length"), QByteArray::number(expected.size()));
}

// A charset named in the header decides, and without one JSON is read as UTF-8 and the rest as
// Latin-1. An unknown charset falls back to Latin-1 even for JSON, so "C3 A9" becomes the two
// characters "Ã©". Latin-1 accepts any byte, so decoding can fail only for UTF-8, US-ASCII or a
// Content-Type that cannot be parsed.
TEST(Wire, BodiesAreDecodedStrictlyByCharset)
{
    const QByteArray accentedUtf8 = QStringLiteral("{\"error\":\"Échec é\"}").toUtf8();
    const struct
    {
        const char *name;
        std::optional<QByteArray> contentType;
        // The invalid bodies break UTF-8 in two ways: C3 must be followed by a continuation byte,
        // which 28 is not, and E2 opens a sequence of three bytes but only two are there. Both
        // must fail instead of yielding replacement characters.
        QByteArray body;
        std::optional<QString> text; // nothing: a format failure
    } cases[] = {
        {"json without charset is UTF-8", "application/json", accentedUtf8,
         QStringLiteral("{\"error\":\"Échec é\"}")},
        {"text/plain without charset is Latin-1", "text/plain", "\xC3\xA9", QStringLiteral("Ã©")},
        {"text/html without charset is Latin-1", "text/html", "\xE9", QStringLiteral("é")},
        {"missing Content-Type is Latin-1", std::nullopt, "\xE9", QStringLiteral("é")},
        {"charset alias utf8", "text/plain; charset=utf8", "\xC3\xA9", QStringLiteral("é")},
        {"quoted charset", "text/plain; charset=\"UTF-8\"", "\xC3\xA9", QStringLiteral("é")},
        {"charset alias latin1 on json", "application/json; charset=latin1", "\xE9",
         QStringLiteral("é")},
        {"charset ISO_8859-1:1987", "text/plain;charset=\"ISO_8859-1:1987\"", "\xE9",
         QStringLiteral("é")},
        {"unknown charset is Latin-1", "application/json; charset=klingon", "\xC3\xA9",
         QStringLiteral("Ã©")},
        {"us-ascii accepts ASCII", "text/plain; charset=US-ASCII", "abc", QStringLiteral("abc")},
        {"us-ascii refuses high bytes", "text/plain; charset=us-ascii", "\xE9", std::nullopt},
        {"invalid UTF-8", "application/json", "\xC3\x28", std::nullopt},
        {"truncated UTF-8", "application/json", "\xE2\x82", std::nullopt},
        {"unparseable Content-Type", "application json", "{}", std::nullopt},
        {"empty Content-Type", "", "{}", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResponse r = response(200, c.body, c.contentType);
        // Tests whether the case expects a text at all, not whether that text is empty.
        if (c.text)
            EXPECT_EQ(decodeBodyText(r), *c.text);
        else
            EXPECT_THROW(decodeBodyText(r), FormatFailure);
    }
}

TEST(Wire, DecodeObjectRequiresAJsonObject)
{
    // The extra parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    EXPECT_EQ(decodeObject(response(200, R"({"a":1})", "application/json")), (Json{{"a", 1}}));
    // These bodies are valid JSON, so the parser accepts them and only the check for an object can
    // refuse them. "null" counts as a wrong type, not as an empty answer.
    for (const QByteArray &body :
         {QByteArray("[1]"), QByteArray("42"), QByteArray("null"), QByteArray("\"x\"")}) {
        try {
            decodeObject(response(200, body, "application/json"));
            ADD_FAILURE() << body.toStdString();
        } catch (const FormatFailure &failure) {
            EXPECT_EQ(failure.text(),
                      QStringLiteral("La réponse du serveur doit être un objet JSON."));
        }
    }
    // Whatever the JSON reader refuses is a FormatFailure with a French text, never one of the
    // reader's own exceptions.
    for (const QByteArray &body : {QByteArray("<html>"), QByteArray(R"({"message": 1e400})"),
                                   QByteArray(R"({"x": [-1e400]})")}) {
        // 1e400 follows the JSON grammar but exceeds the range of a double, about 1.8e308, so the
        // reader reports it with a different exception from the one for a syntax error. Both kinds
        // must be converted, also when the number is nested in an array.
        SCOPED_TRACE(body.toStdString());
        try {
            decodeObject(response(200, body, "application/json"));
            ADD_FAILURE() << "no failure";
        } catch (const FormatFailure &failure) {
            // Only the start of the sentence is checked, as the rest may depend on what was wrong.
            EXPECT_TRUE(failure.text().startsWith(QStringLiteral("La réponse du serveur ")))
                << failure.what();
        } catch (const std::exception &other) {
            // Reached if one of the reader's exceptions escapes. Catching it here names the body
            // at fault and lets the loop go on.
            ADD_FAILURE() << other.what();
        }
    }
}

// An "error" that is a text wins over "message", even when it is empty. An "error" object wins
// only if it has a message of its own; otherwise the top-level "message" is used. The DGI
// submission's description comes into play when neither gives a text, and the last resort is a
// sentence with the HTTP status.
TEST(Wire, ErrorMessagePrecedence)
{
    const struct
    {
        int status;
        // A body that cannot be read as a JSON object, because of HTML, an array, bad UTF-8 or a
        // number out of range, must not raise an exception here: the caller is already handling a
        // failure.
        QByteArray body;
        QByteArray contentType;
        // Details are appended with spaces, keeping only texts that are not empty: "M" with ["A",
        // "B", "", 3, null] gives "M A B". Details that are not an array are ignored. The DGI code
        // is added in brackets only when it is not empty.
        QString message;
    } cases[] = {
        {502, "<html><body>Bad gateway</body></html>", "text/html",
         "Réponse serveur invalide (HTTP 502)."},
        {400, "[1, 2]", "application/json", "Réponse serveur invalide (HTTP 400)."},
        {400, "\xC3\x28", "application/json", "Réponse serveur invalide (HTTP 400)."},
        {422, R"({"error": {"message": "M", "details": ["A", "B", "", 3, null]}})",
         "application/json", "M A B"},
        {422, R"({"error": {"message": "M", "details": []}})", "application/json", "M"},
        {422, R"({"error": {"message": "M", "details": "x"}})", "application/json", "M"},
        {422, R"({"error": {"details": ["A"]}, "message": "X"})", "application/json", "X"},
        {409, R"({"error": "Texte", "message": "Autre"})", "application/json", "Texte"},
        {409, R"({"error": ""})", "application/json", ""},
        {400, R"({"message": "Seulement message"})", "application/json", "Seulement message"},
        {422, R"({"dgiResponses": {"submission": {"errorDesc": "D", "errorCode": "C"}}})",
         "application/json", "D (code DGI : C)"},
        {422, R"({"dgiResponses": {"submission": {"errorDesc": "D", "errorCode": ""}}})",
         "application/json", "D"},
        {422, R"({"dgiResponses": {"submission": {"errorDesc": null, "message": "X"}}})",
         "application/json", "X"},
        {422, R"({"dgiResponses": {"submission": {"errorDesc": ""}}})", "application/json",
         "Erreur serveur (HTTP 422)."},
        {422, R"({"error": 5, "dgiResponses": {"submission": {"errorDesc": "D"}}})",
         "application/json", "D"},
        {500, "{}", "application/json", "Erreur serveur (HTTP 500)."},
        {500, R"({"message": 1e400})", "application/json", "Réponse serveur invalide (HTTP 500)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        EXPECT_EQ(errorMessage(response(c.status, c.body, c.contentType)), c.message);
    }
}

TEST(Wire, ListingsCheckTheShapeOfTheirAnswer)
{
    RecordingServer server;
    InvoiceService service(server.baseUrl(), QStringLiteral("t"));

    // The 3 in the middle is not an object. It is dropped from the list without failing the whole
    // page, so two invoices remain.
    server.enqueue(
        Reply::json(200, R"({"data": [{"id": 1}, 3, {"id": 2}], "pagination": {"page": 1}})"));
    const Json listed =
        run(service.listInvoices(3, InvoiceFilter{QStringLiteral("confirmed"), {}, {}, {}}));
    // Only the filter field that was filled in appears in the query; the empty ones are left out.
    // The page size of 20 comes from the service, as the call passes only the page number.
    EXPECT_EQ(server.requests().last().target,
              "/api/v1/invoices?page=3&perPage=20&status=confirmed");
    EXPECT_EQ(listed["invoices"].size(), 2u);
    EXPECT_EQ(listed["pagination"], (Json{{"page", 1}}));

    // Dropping a bad entry is tolerated, but a wrong outer shape is not: the first body lacks the
    // pagination and the second has an object where the array of invoices should be.
    for (const QByteArray &body :
         {QByteArray(R"({"data": []})"), QByteArray(R"({"data": {}, "pagination": {}})")}) {
        server.enqueue(Reply::json(200, body));
        try {
            run(service.listInvoices(1, InvoiceFilter{}));
            ADD_FAILURE();
        } catch (const FormatFailure &failure) {
            EXPECT_EQ(failure.text(), QStringLiteral("La liste des factures reçue est invalide."));
        }
    }

    server.enqueue(Reply::json(200, R"({"items": []})"));
    try {
        // The search text is trimmed at both ends, and its inner space becomes "%20", not "+". The
        // target can still be checked after the exception, because the request had been sent
        // before its answer was refused.
        run(service.listClients(QStringLiteral("  a b  ")));
        ADD_FAILURE();
    } catch (const FormatFailure &failure) {
        EXPECT_EQ(failure.text(), QStringLiteral("Liste des clients invalide."));
    }
    EXPECT_EQ(server.requests().last().target, "/api/v1/clients?q=a%20b");

    // A deletion answered with 200 is not taken as a success, even though the body says ok. This
    // comes back as an error map, not as an exception.
    server.enqueue(Reply::json(200, R"({"ok": true})"));
    const Json deleted = run(service.deleteClient(QStringLiteral("7")));
    EXPECT_EQ(deleted, (Json{{"status", "error"}, {"message", "Erreur serveur (HTTP 200)."}}));
}

TEST(Wire, IdsStayInsideTheirPathSegment)
{
    RecordingServer server;
    InvoiceService service(server.baseUrl(), QStringLiteral("t"));
    server.enqueue(Reply::json(200, R"({"id": 1})"));
    // The slash, '?', '=' and '#' are encoded, so the id cannot leave the clients path or start a
    // query. Passing an id makes saveClient send a PUT.
    run(service.saveClient(Json::object(), QStringLiteral("../invoices?x=1#y")));
    EXPECT_EQ(server.requests().last().target, "/api/v1/clients/..%2Finvoices%3Fx%3D1%23y");
    EXPECT_EQ(server.requests().last().method, "PUT");

    for (const QString &id : {QStringLiteral("."), QStringLiteral("..")}) {
        EXPECT_THROW(run(service.saveClient(Json::object(), id)), TransportFailure);
        EXPECT_THROW(run(service.deleteClient(id)), TransportFailure);
    }
    // The one request is the save above; the four refused calls sent nothing.
    EXPECT_EQ(server.requests().size(), 1);
}

// Two servers listen on different ports, which makes them different origins although the host is
// the same.
TEST(Wire, RedirectsAreFollowedWithoutCarryingTheTokenToAnotherOrigin)
{
    RecordingServer first;
    RecordingServer other;
    InvoiceService service(first.baseUrl(), QStringLiteral("secret"));

    // The first redirect is relative and stays on the same server, so the token must be kept. The
    // second is absolute and leads to the other server, where the token must be dropped.
    first.enqueue(Reply::redirect(307, "/api/v1/clients?moved=1"));
    first.enqueue(Reply::redirect(302, (other.baseUrl() + "/elsewhere").toUtf8()));
    other.enqueue(Reply::json(200, R"({"data": [{"id": 9}]})"));
    const Json result = run(service.listClients(QString()));

    EXPECT_EQ(result["clients"], (Json::array({{{"id", 9}}})));
    ASSERT_EQ(first.requests().size(), 2);
    EXPECT_EQ(first.requests()[1].target, "/api/v1/clients?moved=1");
    EXPECT_EQ(first.requests()[1].header("Authorization"), QByteArray("Bearer secret"));
    ASSERT_EQ(other.requests().size(), 1);
    EXPECT_EQ(other.requests()[0].headerCount("Authorization"), 0);
    // Only the token is withheld from the other origin; the content type still goes along.
    EXPECT_EQ(other.requests()[0].header("Content-Type"), QByteArray("application/json"));
}

// The original request and five followed redirects make six requests. The sixth answer is a
// redirect again, and following it would exceed the limit, so the call fails there without a
// seventh request.
TEST(Wire, MoreThanFiveRedirectsFail)
{
    RecordingServer server;
    InvoiceService service(server.baseUrl(), std::nullopt);
    for (int i = 0; i < 6; ++i)
        server.enqueue(Reply::redirect(302, "/api/v1/clients"));
    EXPECT_THROW(run(service.listClients(QString())), TransportFailure);
    EXPECT_EQ(server.requests().size(), 6);
}

TEST(Wire, NoAnswerIsATransportFailure)
{
    RecordingServer server;
    // The HTTP client may open a fresh connection once when one breaks before any answer.
    for (int i = 0; i < 3; ++i)
        server.enqueue(Reply::dropped());
    InvoiceService service(server.baseUrl(), std::nullopt);
    // With no answer there is no status to report, so this is an exception, unlike an HTTP error
    // status, which other operations turn into an error map.
    EXPECT_THROW(run(service.listClients(QString())), TransportFailure);

    const QString refused = QStringLiteral("http://127.0.0.1:1");
    // The temporary service lives until the end of the full expression, so it still exists while
    // run() waits. The failure therefore comes from the refused connection and not from the
    // service's destruction.
    EXPECT_THROW(run(InvoiceService(refused, std::nullopt).listClients(QString())),
                 TransportFailure);
}

TEST(Wire, ClosingInFlightFailsTheRequestAndLaterOnes)
{
    RecordingServer server;
    server.enqueue(Reply::held());
    auto service = std::make_unique<InvoiceService>(server.baseUrl(), QStringLiteral("t"));
    // The request starts here, before anything awaits it, and the held reply keeps it unanswered.
    auto pending = service->listClients(QString());
    ASSERT_TRUE(server.waitForRequests(1));

    service->close();
    // Closing twice must be harmless, since the second call finds nothing left to stop.
    service->close();
    EXPECT_THROW(run(std::move(pending)), TransportFailure);
    // The object still exists after close(), so it can be called, but the call must fail at once.
    // The count below shows that no second request reached the server.
    EXPECT_THROW(run(service->listClients(QString())), TransportFailure);
    EXPECT_EQ(server.requests().size(), 1);
}

// The same rule as for close(), but here the object itself is gone when the task resumes, so the
// task must fail without reading any member of it.
TEST(Wire, DestroyingTheServiceInFlightFailsTheRequest)
{
    // Declared before the service, so the server outlives it and the failure cannot come from the
    // server going away.
    RecordingServer server;
    server.enqueue(Reply::held());
    auto service = std::make_unique<InvoiceService>(server.baseUrl(), std::nullopt);
    auto pending = service->listInvoices(1, InvoiceFilter{});
    ASSERT_TRUE(server.waitForRequests(1));
    service.reset();
    EXPECT_THROW(run(std::move(pending)), TransportFailure);
}

} // namespace
