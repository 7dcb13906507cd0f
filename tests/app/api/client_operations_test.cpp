// The client directory operations and the invoice list: the request each one sends and the
// result map (or failure) each answer gives.

#include "api/failures.h"
#include "api/invoice_service.h"
#include "await_task.h"
#include "recording_server.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Reply = RecordingServer::Reply;
using Operation = std::function<QCoro::Task<Json>(const InvoiceService &)>;

const Json client = Json::parse(
    R"({"name":"Société Kossi","ifu":"3201234567890","contact":"+229 97","address":"Cotonou"})");
// The same text as `client`, byte for byte: the raw body is compared with it, so the members must
// be sent in the order name, ifu, contact, address, without added spaces.
const QByteArray clientBody =
    R"({"name":"Société Kossi","ifu":"3201234567890","contact":"+229 97","address":"Cotonou"})";

// Gives a call to run later on a service. The lambda copies its arguments, so a table row can run
// it after this function has returned; the three helpers below work the same way.
Operation listInvoices(int page, std::optional<QString> status)
{
    return [=](const InvoiceService &s) {
        return s.listInvoices(page, InvoiceFilter{status, {}, {}, {}});
    };
}
Operation listClients(QString query)
{
    return [=](const InvoiceService &s) { return s.listClients(query); };
}
// Without an id the client is created with POST; with one, it is updated with PUT on that id.
Operation saveClient(std::optional<QString> id)
{
    return [=](const InvoiceService &s) { return s.saveClient(client, id); };
}
Operation deleteClient(QString id)
{
    return [=](const InvoiceService &s) { return s.deleteClient(id); };
}

// Each reply is a success for its operation, so the rows differ in what is sent. The search text
// is trimmed first: three spaces leave no q parameter at all, while "  a b " is sent as q=a%20b.
TEST(ClientOperations, EachSendsItsMethodTargetAndBody)
{
    const struct
    {
        const char *name;
        Operation operation;
        QByteArray method;
        QByteArray target;
        QByteArray body;
        Reply reply;
    } cases[] = {
        {"first invoice page", listInvoices(1, std::nullopt), "GET",
         "/api/v1/invoices?page=1&perPage=20", "",
         Reply::json(200, R"({"data":[],"pagination":{}})")},
        {"clients, blank search", listClients(QStringLiteral("   ")), "GET", "/api/v1/clients", "",
         Reply::json(200, R"({"data":[]})")},
        {"clients, search", listClients(QStringLiteral("  a b ")), "GET", "/api/v1/clients?q=a%20b",
         "", Reply::json(200, R"({"data":[]})")},
        {"new client", saveClient(std::nullopt), "POST", "/api/v1/clients", clientBody,
         Reply::json(201, "{}")},
        {"known client", saveClient(QStringLiteral("7")), "PUT", "/api/v1/clients/7", clientBody,
         Reply::json(200, "{}")},
        {"deletion", deleteClient(QStringLiteral("7")), "DELETE", "/api/v1/clients/7", "",
         Reply::json(204, "")},
    };
    RecordingServer server;
    InvoiceService service(server.baseUrl(), QStringLiteral("tok"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(c.reply);
        EXPECT_EQ(awaitTask(c.operation(service))["status"], "success");
        // The server is shared by the rows, so the newest request is this row's.
        const auto &request = server.requests().last();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, c.target);
        EXPECT_EQ(request.body, c.body);
        // A request without a body may leave Content-Length out or send 0; both pass. With a body,
        // the header must give its size in bytes, and chunked encoding may not replace it.
        EXPECT_EQ(request.header("Content-Length").value_or("0"),
                  QByteArray::number(c.body.size()));
        EXPECT_EQ(request.headerCount("Transfer-Encoding"), 0);
        // Expected on the GET and DELETE rows too, although they send no body.
        EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer tok"));
    }
}

// Feeds each operation a status and a body. The 7 among the clients is dropped because it is not
// an object. A save accepts 200 and 201 but turns 202 into an error; a deletion succeeds on 204,
// while 200 gives an error carrying the server's message. For the 422, the message and its details
// are joined with a space.
TEST(ClientOperations, ResultMapsStartWithTheStatus)
{
    const struct
    {
        const char *name;
        Operation operation;
        int status;
        QByteArray body;
        const char *result;
    } cases[] = {
        {"invoices", listInvoices(2, std::nullopt), 200,
         R"({"pagination":{"page":2},"data":[{"id":5}]})",
         R"({"status":"success","invoices":[{"id":5}],"pagination":{"page":2}})"},
        {"invoices refused", listInvoices(1, std::nullopt), 401, R"({"error":"Session expirée."})",
         R"({"status":"error","message":"Session expirée."})"},
        {"clients keep objects only", listClients(QString()), 200,
         R"({"data":[{"id":1,"name":"A"},7,{"name":"B","id":2}]})",
         R"({"status":"success","clients":[{"id":1,"name":"A"},{"name":"B","id":2}]})"},
        {"created", saveClient(std::nullopt), 201, R"({"id":3,"name":"Société Kossi"})",
         R"({"status":"success","client":{"id":3,"name":"Société Kossi"}})"},
        {"updated", saveClient(QStringLiteral("7")), 200, R"({"name":"B","id":"7"})",
         R"({"status":"success","client":{"name":"B","id":"7"}})"},
        {"save, other success status", saveClient(std::nullopt), 202, R"({"id":3})",
         R"({"status":"error","message":"Erreur serveur (HTTP 202)."})"},
        {"save refused", saveClient(std::nullopt), 422,
         R"({"error":{"message":"Client invalide.","details":["IFU déjà utilisé."]}})",
         R"({"status":"error","message":"Client invalide. IFU déjà utilisé."})"},
        {"deleted", deleteClient(QStringLiteral("7")), 204, "", R"({"status":"success"})"},
        {"deletion answered 200", deleteClient(QStringLiteral("7")), 200,
         R"({"message":"Suppression différée."})",
         R"({"status":"error","message":"Suppression différée."})"},
        {"deletion of an unknown client", deleteClient(QStringLiteral("7")), 404,
         R"({"error":"Client introuvable."})",
         R"({"status":"error","message":"Client introuvable."})"},
    };
    RecordingServer server;
    InvoiceService service(server.baseUrl(), QStringLiteral("tok"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(Reply::json(c.status, c.body));
        // Compared as text, so member order counts: "status" comes first, and "invoices" precedes
        // "pagination" even though the answer had them the other way round.
        EXPECT_EQ(awaitTask(c.operation(service)).dump(), c.result);
    }
}

// Both bodies are valid JSON under an accepted status, so the failure comes from their shape: an
// array, then a string. It is thrown, not returned as an error map like a refusal.
TEST(ClientOperations, AnAcceptedSaveAnswerThatIsNotAnObjectIsAFormatFailure)
{
    RecordingServer server;
    InvoiceService service(server.baseUrl(), QStringLiteral("tok"));
    for (const auto &[status, body] :
         {std::pair{200, QByteArray("[1]")}, std::pair{201, QByteArray("\"ok\"")}}) {
        SCOPED_TRACE(body.toStdString());
        server.enqueue(Reply::json(status, body));
        try {
            awaitTask(service.saveClient(client, QStringLiteral("7")));
            ADD_FAILURE() << "no failure";
        } catch (const FormatFailure &failure) {
            EXPECT_EQ(failure.text(),
                      QStringLiteral("La réponse du serveur doit être un objet JSON."));
        }
    }
}

} // namespace
