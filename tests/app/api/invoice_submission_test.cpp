// The invoice submission endpoints: the envelopes and headers they send, the result maps they
// complete with, the pending invoice's id kept inside its path segment, and the idempotency key.

#include "api/failures.h"
#include "api/invoice_service.h"
#include "await_task.h"
#include "recording_server.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <memory>

namespace {

using Reply = RecordingServer::Reply;

// The request body is compared with this text byte for byte, so it must be written as Json dumps
// it: no spaces, and 2.0 with its decimal point. One article of 1500 × 2.0 comes to the 3000 that
// the payment below declares.
const char *const items = R"([{"name":"Stylo","price":1500,"quantity":2.0,"taxGroup":"A"}])";
const char *const payment = R"([{"name":"ESPECES","amount":3000}])";

// Converts to std::string so that comparisons are with plain literals and a failing check prints
// readable text instead of a QByteArray.
std::string text(const QByteArray &bytes) { return bytes.toStdString(); }

// Shortens the call to prepareLiveConfirm for the tests that vary only a few arguments. The key
// comes last here so that it can have a default, but it is the third argument of the service's
// method. This is a plain function that hands back the service's own task, so nothing here runs
// after the return.
QCoro::Task<Json> prepare(const InvoiceService &service, std::optional<QString> aib,
                          std::optional<Json> client, std::optional<QString> reference,
                          QString key = QStringLiteral("mobile_00112233445566778899aabbccddeeff"))
{
    return service.prepareLiveConfirm(std::move(aib), std::move(client), std::move(key),
                                      QStringLiteral("3201234567890"), QStringLiteral("FA"),
                                      Json::parse(items), QStringLiteral("Awa Dossou"),
                                      Json::parse(payment), std::move(reference));
}

// Each case checks one combination of the three optional members. An absent option must leave its
// member out entirely, not send it as null.
TEST(InvoiceSubmission, PreparationSendsTheEnvelopeInOrderWithTheKeyOnlyInItsHeader)
{
    // Holds the part of the body common to every case. It stops after the payment without closing
    // the object, because the optional members follow there; each case's rest brings them along
    // with the final brace.
    const std::string head =
        std::string(
            R"({"type":"FA","ifu":"3201234567890","operator":{"name":"Awa Dossou"},"items":)")
        + items + R"(,"payment":)" + payment;
    // The accented name makes the body longer in bytes than in characters, which gives the
    // Content-Length check below something to catch.
    const Json client = Json::parse(R"({"name":"Société Kossi","ifu":"1234567890123"})");
    const struct
    {
        std::optional<QString> aib;
        std::optional<Json> client;
        std::optional<QString> reference;
        // The expected end of the body. The optional members come in the order reference, aib,
        // client, whatever the order of the arguments: the last case passes aib "B", the client
        // and reference "R", and expects reference first.
        std::string rest;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "}"},
        {std::nullopt, std::nullopt, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX"),
         R"(,"reference":"ABCDEFGHIJKLMNOPQRSTUVWX"})"},
        {QStringLiteral("A"), std::nullopt, std::nullopt, R"(,"aib":"A"})"},
        {std::nullopt, client, std::nullopt,
         R"(,"client":{"name":"Société Kossi","ifu":"1234567890123"}})"},
        {QStringLiteral("B"), client, QStringLiteral("R"),
         R"(,"reference":"R","aib":"B","client":{"name":"Société Kossi","ifu":"1234567890123"}})"},
    };
    RecordingServer server;
    InvoiceService service(server.baseUrl(), QStringLiteral("t"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rest);
        // The answer is queued before the call because the task starts sending as soon as it is
        // created. Awaiting each call before the next makes requests().last() below the request of
        // the current case.
        server.enqueue(Reply::json(202, R"({"status":"awaiting_confirmation","id":1})"));
        awaitTask(prepare(service, c.aib, c.client, c.reference));
        const auto &request = server.requests().last();
        EXPECT_EQ(text(request.method), "POST");
        EXPECT_EQ(text(request.target), "/api/v1/invoices");
        EXPECT_EQ(text(request.body), head + c.rest);
        // The length counts UTF-8 bytes. "Société" has two accented letters of two bytes each, so
        // a count of characters would be 2 too small in the cases that have a client, and the
        // server would cut the body short.
        EXPECT_EQ(request.header("Content-Length"), QByteArray::number(request.body.size()));
        EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer t"));
        EXPECT_EQ(request.header("Idempotency-Key"),
                  QByteArray("mobile_00112233445566778899aabbccddeeff"));
        // The expected bodies above already exclude both words; this check states the rule by
        // itself. The server is sent no total at this stage, and the key travels in its header
        // alone.
        EXPECT_FALSE(request.body.contains("total") || request.body.contains("idempotencyKey"));
    }
}

// Statuses 200 and 202 are read as an accepted preparation and give the full map, whatever the
// status member says. Other statuses, even 201 with a well-formed body, give a short map with only
// "error" and a message.
TEST(InvoiceSubmission, PreparationResultMapsFollowTheAnswer)
{
    const struct
    {
        int status;
        QByteArray body;
        // Compared as dumped text, so the order of the members counts as well as their values. The
        // cases show the defaults: a missing status becomes "error", a missing or null id or uid
        // becomes "", a missing estimatedTotal becomes 0 and a missing dgiTotal stays null. Ids
        // become text, 17 giving "17" and 4.5 giving "4.5", while a numeric status keeps its type.
        const char *result;
    } cases[] = {
        {202,
         R"({"status":"awaiting_confirmation","id":17,"dgiUid":"U-17","estimatedTotal":11800,"dgiTotal":11800,"reconciliation":{"match":true}})",
         R"({"status":"awaiting_confirmation","invoiceId":"17","uid":"U-17","estimatedTotal":11800,"dgiTotal":11800,"reconciliation":{"match":true},"message":"Montants DGI reçus : vérifiez-les avant confirmation."})"},
        {200, R"({})",
         R"({"status":"error","invoiceId":"","uid":"","estimatedTotal":0,"dgiTotal":null,"reconciliation":null,"message":"État de la demande : error"})"},
        {200, R"({"status":"total_mismatch","id":"inv-9","dgiTotal":11801,"estimatedTotal":11800})",
         R"({"status":"total_mismatch","invoiceId":"inv-9","uid":"","estimatedTotal":11800,"dgiTotal":11801,"reconciliation":null,"message":"Écart entre le calcul local et le montant DGI : annulez la demande."})"},
        {202, R"({"status":"queued","id":null,"dgiUid":null,"dgiTotal":null})",
         R"({"status":"queued","invoiceId":"","uid":"","estimatedTotal":0,"dgiTotal":null,"reconciliation":null,"message":"État de la demande : queued"})"},
        {200, R"({"status":3,"id":4.5})",
         R"({"status":3,"invoiceId":"4.5","uid":"","estimatedTotal":0,"dgiTotal":null,"reconciliation":null,"message":"État de la demande : 3"})"},
        {409, R"({"error":{"message":"Clé déjà utilisée.","details":["Nouvelle clé requise."]}})",
         R"({"status":"error","message":"Clé déjà utilisée. Nouvelle clé requise."})"},
        {201, R"({"status":"awaiting_confirmation","id":1})",
         R"({"status":"error","message":"Erreur serveur (HTTP 201)."})"},
        {502, "<html>Bad Gateway</html>",
         R"({"status":"error","message":"Réponse serveur invalide (HTTP 502)."})"},
    };
    RecordingServer server;
    InvoiceService service(server.baseUrl(), std::nullopt);
    for (const auto &c : cases) {
        SCOPED_TRACE(text(c.body));
        // The only body starting with '<' is the HTML page, which is served under its own type as
        // a gateway would do. It must end as an error map that quotes the HTTP status, not as an
        // exception.
        server.enqueue(Reply::json(c.status, c.body,
                                   c.body.startsWith('<') ? "text/html" : "application/json"));
        EXPECT_EQ(awaitTask(prepare(service, std::nullopt, std::nullopt, std::nullopt)).dump(),
                  c.result);
    }
}

// A non-object body under an accepted status is thrown as an exception, whereas a refusal by the
// server completes normally with an error map. Callers therefore have to handle both ways of
// failing.
TEST(InvoiceSubmission, AnAcceptedAnswerThatIsNotAnObjectIsAFormatFailure)
{
    RecordingServer server;
    InvoiceService service(server.baseUrl(), std::nullopt);
    // The table holds functions, not tasks, because a QCoro::Task begins to run when it is
    // created. Tasks stored here would send their requests before the loop had queued any answer.
    const std::function<QCoro::Task<Json>()> operations[] = {
        [&] { return prepare(service, std::nullopt, std::nullopt, std::nullopt); },
        [&] { return service.confirmLive(QStringLiteral("1"), 10); },
        [&] { return service.cancelPending(QStringLiteral("1")); },
    };
    for (const auto &operation : operations) {
        server.enqueue(Reply::json(200, "[1]"));
        try {
            awaitTask(operation());
            // Reached only if nothing was thrown. It records the failure without leaving the test,
            // so the remaining operations are still checked.
            ADD_FAILURE() << "no failure";
        } catch (const FormatFailure &failure) {
            EXPECT_EQ(failure.text(),
                      QStringLiteral("La réponse du serveur doit être un objet JSON."));
        }
    }
}

// Unlike a preparation, a confirmation accepts 200 but not 202: the 202 case has a valid body and
// still gives an error map.
TEST(InvoiceSubmission, ConfirmationSendsTheTotalAndMapsTheSecurityElements)
{
    const struct
    {
        int status;
        QByteArray body;
        // The security elements are read from dgiResponses.confirmation, where "counters" becomes
        // "counter" in the result. When that path is not made of objects, as with the text "non"
        // or an array around the confirmation, the elements are null and nothing is thrown. The
        // uid comes from dgiUid at the top level and is "" when absent.
        const char *result;
    } cases[] = {
        {200, R"({})",
         R"({"status":"confirmed","codeMECeFDGI":null,"uid":"","counter":null,"nim":null,"qrCode":null,"message":"Facture confirmée avec succès par la DGI"})"},
        {200,
         R"({"status":"confirmed","dgiUid":"U-17","dgiResponses":{"confirmation":{"codeMECeFDGI":"TEST-ABCD-EFGH-IJKL-MNOP-QRST","counters":"12/15 FV","nim":"ED04000001","qrCode":"F;ED04000001;TESTABCD;3201234567890;20261216"}}})",
         R"({"status":"confirmed","codeMECeFDGI":"TEST-ABCD-EFGH-IJKL-MNOP-QRST","uid":"U-17","counter":"12/15 FV","nim":"ED04000001","qrCode":"F;ED04000001;TESTABCD;3201234567890;20261216","message":"Facture confirmée avec succès par la DGI"})"},
        {200, R"({"status":"rejected","dgiResponses":{"confirmation":"non"}})",
         R"({"status":"rejected","codeMECeFDGI":null,"uid":"","counter":null,"nim":null,"qrCode":null,"message":"Facture confirmée avec succès par la DGI"})"},
        {200, R"({"dgiResponses":[{"confirmation":{"nim":"X"}}]})",
         R"({"status":"confirmed","codeMECeFDGI":null,"uid":"","counter":null,"nim":null,"qrCode":null,"message":"Facture confirmée avec succès par la DGI"})"},
        {202, R"({"status":"confirmed"})",
         R"({"status":"error","message":"Erreur serveur (HTTP 202)."})"},
        {422, R"({"message":"Montant différent du total DGI."})",
         R"({"status":"error","message":"Montant différent du total DGI."})"},
    };
    RecordingServer server;
    InvoiceService service(server.baseUrl(), QStringLiteral("t"));
    for (const auto &c : cases) {
        SCOPED_TRACE(text(c.body));
        server.enqueue(Reply::json(c.status, c.body));
        // The id and the total are the same in every case, so the request checks below hold for
        // accepted and refused answers alike. The total must go out as the integer 11800, with no
        // decimal part.
        EXPECT_EQ(awaitTask(service.confirmLive(QStringLiteral("17"), 11800)).dump(), c.result);
        const auto &request = server.requests().last();
        EXPECT_EQ(text(request.method), "POST");
        EXPECT_EQ(text(request.target), "/api/v1/invoices/17/confirm");
        EXPECT_EQ(text(request.body), R"({"total":11800})");
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer t"));
        // Counts occurrences instead of reading a value, so a header sent with an empty value
        // would fail too. The idempotency key belongs to the preparation only.
        EXPECT_EQ(request.headerCount("Idempotency-Key"), 0);
    }
}

// A missing status counts as "cancelled" here, whereas a preparation reads it as "error". Another
// status, such as "confirmed", is passed on with a message that names it, so the caller can see
// that the invoice was not cancelled.
TEST(InvoiceSubmission, CancellationSendsAnEmptyObjectAndMapsTheStatus)
{
    const struct
    {
        int status;
        QByteArray body;
        const char *result;
    } cases[] = {
        {200, R"({})", R"({"status":"cancelled","message":"Demande annulée avec succès"})"},
        {200, R"({"status":"cancelled","id":17})",
         R"({"status":"cancelled","message":"Demande annulée avec succès"})"},
        {200, R"({"status":"confirmed"})",
         R"({"status":"confirmed","message":"État de la demande : confirmed"})"},
        {404, R"({"error":"Facture introuvable"})",
         R"({"status":"error","message":"Facture introuvable"})"},
    };
    RecordingServer server;
    InvoiceService service(server.baseUrl(), std::nullopt);
    for (const auto &c : cases) {
        SCOPED_TRACE(text(c.body));
        server.enqueue(Reply::json(c.status, c.body));
        EXPECT_EQ(awaitTask(service.cancelPending(QStringLiteral("17"))).dump(), c.result);
        const auto &request = server.requests().last();
        EXPECT_EQ(text(request.method), "POST");
        EXPECT_EQ(text(request.target), "/api/v1/invoices/17/cancel");
        // The body is an empty JSON object, two bytes long, and not an absent body, in keeping
        // with the JSON content type checked below.
        EXPECT_EQ(text(request.body), "{}");
        EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    }
}

// The detail's confirmation and cancellation send what the form sends, and complete with the
// record that the server answered.
TEST(InvoiceSubmission, AStoredInvoiceIsConfirmedOrCancelledIntoTheRecordAnswered)
{
    RecordingServer server;
    InvoiceService service(server.baseUrl(), QStringLiteral("t"));
    // This text is both the answer sent and part of the expected result, so it must stay compact.
    // Its members are not in alphabetical order, which shows that the server's order is kept.
    const QByteArray record = R"({"id":17,"status":"confirmed","dgiTotal":11800})";
    server.enqueue(Reply::json(200, record));
    // The outer "success" tells the outcome of the call, while the record keeps its own status,
    // "confirmed". The whole record is nested under "invoice" without renaming or dropping
    // members.
    EXPECT_EQ(awaitTask(service.confirmStoredInvoice(QStringLiteral("17"), 11800)).dump(),
              R"({"status":"success","invoice":)" + text(record) + "}");
    EXPECT_EQ(text(server.requests().last().target), "/api/v1/invoices/17/confirm");
    EXPECT_EQ(text(server.requests().last().body), R"({"total":11800})");

    // A refusal completes with the same short error map as the form's operations, with no
    // "invoice" member.
    server.enqueue(Reply::json(409, R"({"error":"Facture déjà confirmée."})"));
    EXPECT_EQ(awaitTask(service.cancelStoredInvoice(QStringLiteral("17"))).dump(),
              R"({"status":"error","message":"Facture déjà confirmée."})");
    EXPECT_EQ(text(server.requests().last().target), "/api/v1/invoices/17/cancel");
    EXPECT_EQ(text(server.requests().last().body), "{}");

    // An array under status 200 cannot be a record, so the operation throws and returns no map.
    server.enqueue(Reply::json(200, "[]"));
    EXPECT_THROW(awaitTask(service.cancelStoredInvoice(QStringLiteral("17"))), FormatFailure);
}

// Letters, digits, '-', '.', '_' and '~' stay as they are, and everything else in the cases is
// percent-encoded byte by byte. "é" is the two UTF-8 bytes C3 A9, hence "%C3%A9".
TEST(InvoiceSubmission, AnInvoiceIdStaysInsideItsPathSegment)
{
    // The last case shows that an id is taken as raw text: "%2F" becomes "%252F". If it were
    // passed through as already encoded, the server would decode it to a slash and see another
    // path.
    const std::pair<QString, const char *> cases[] = {
        {QStringLiteral("17"), "17"},
        {QStringLiteral("inv-2026_0001.x~"), "inv-2026_0001.x~"},
        {QStringLiteral("a/b"), "a%2Fb"},
        {QStringLiteral("../../login"), "..%2F..%2Flogin"},
        {QStringLiteral("x?y=1&z"), "x%3Fy%3D1%26z"},
        {QStringLiteral("#frag"), "%23frag"},
        {QStringLiteral("7 8"), "7%208"},
        {QStringLiteral("é"), "%C3%A9"},
        {QStringLiteral("%2F"), "%252F"},
    };
    RecordingServer server;
    InvoiceService service(server.baseUrl(), std::nullopt);
    for (const auto &[id, segment] : cases) {
        SCOPED_TRACE(id.toStdString());
        // No answer is queued in this test, so the calls get whatever the recording server replies
        // by default. Their results are dropped, since only the target matters.
        awaitTask(service.confirmLive(id, 1));
        EXPECT_EQ(text(server.requests().last().target),
                  std::string("/api/v1/invoices/") + segment + "/confirm");
        awaitTask(service.cancelPending(id));
        EXPECT_EQ(text(server.requests().last().target),
                  std::string("/api/v1/invoices/") + segment + "/cancel");
    }
}

// Encoding cannot protect these two ids, so they must be rejected before a URL is built. The
// failure has the same type as a broken connection, so callers need no extra handler.
TEST(InvoiceSubmission, ADotSegmentIdIsRefusedWithoutSending)
{
    // The URL layer reads "." and "..", even percent-encoded, as moves between folders: ".."
    // would confirm "/api/v1/confirm".
    RecordingServer server;
    InvoiceService service(server.baseUrl(), std::nullopt);
    for (const QString &id : {QStringLiteral("."), QStringLiteral("..")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_THROW(awaitTask(service.confirmLive(id, 1)), TransportFailure);
        EXPECT_THROW(awaitTask(service.cancelPending(id)), TransportFailure);
    }
    // Counts connections, not requests, so that even a connection opened and then abandoned would
    // fail the test.
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST(InvoiceSubmission, LocalSimulationSendsNothingAndReportsTheEnvelopeAndItsTotal)
{
    RecordingServer server;
    InvoiceService service(server.baseUrl(), QStringLiteral("t"));
    // The amounts give 999 × 2.5 = 2497.5 and 1000 × 1.0 + 250 = 1250, together 3747.5. The
    // expected total is 3747, so the half is dropped and not rounded up. The second quantity is
    // 1.0, so this case does not tell whether taxSpecific applies per unit or per line.
    const Json twoArticles = Json::parse(
        R"([{"name":"A","price":999,"quantity":2.5,"taxGroup":"A"},{"name":"B","price":1000,"quantity":1.0,"taxGroup":"B","taxSpecific":250}])");
    const QRegularExpression keyForm(QStringLiteral("^mobile_[0-9a-f]{32}$"));
    // The simulated envelope must leave the reference member out when there is none, as the real
    // one does.
    const std::optional<QString> references[] = {std::nullopt,
                                                 QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX")};
    for (const auto &reference : references) {
        SCOPED_TRACE(reference.value_or(QStringLiteral("(none)")).toStdString());
        // Not const, because the generated key is replaced below before the whole result is
        // compared.
        Json result = awaitTask(
            service.simulateLocaly(QStringLiteral("3201234567890"), QStringLiteral("EV"),
                                   twoArticles, QStringLiteral("Awa"), Json::array(), reference));

        // A reference into the result, not a copy: the key replaced through it must show up in
        // result.dump().
        Json &payload = result["payload"];
        // If the key is missing, value() gives an empty string, which the pattern then rejects.
        const QString key = fromUtf8(payload.value("idempotencyKey", std::string()));
        EXPECT_TRUE(keyForm.match(key).hasMatch()) << key.toStdString();
        // The key differs at each call, so its form is checked first and a fixed text then takes
        // its place. Assigning to an existing member keeps its position, so the comparison still
        // checks that the key comes last in the payload.
        payload["idempotencyKey"] = "KEY";
        // Ends with a comma because the reference sits between the payment and the key. Without a
        // reference the string is empty and the two are adjacent.
        const std::string referenceMember =
            reference ? R"("reference":"ABCDEFGHIJKLMNOPQRSTUVWX",)" : "";
        EXPECT_EQ(
            result.dump(),
            R"({"status":"local_simulation","payload":{"type":"EV","ifu":"3201234567890","operator":{"name":"Awa"},"items":)"
                + twoArticles.dump() + R"(,"total":3747,"payment":[],)" + referenceMember
                + R"("idempotencyKey":"KEY"},"estimatedTotal":3747,"message":"Simulation locale réussie - aucune requête envoyée à la DGI"})");
    }
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST(InvoiceSubmission, IdempotencyKeysAreFreshAndWellFormed)
{
    // Making a key needs no server, so the address only has to be well formed.
    const InvoiceService service(QStringLiteral("http://127.0.0.1:1"), std::nullopt);
    const QRegularExpression keyForm(QStringLiteral("^mobile_[0-9a-f]{32}$"));
    // A set drops duplicates, so the final size is 64 only if every generated key was different.
    QSet<QString> keys;
    for (int i = 0; i < 64; ++i) {
        const QString key = service.generateIdempotencyKey();
        // "mobile_" has 7 characters and is followed by 32 hexadecimal digits, which makes 39.
        EXPECT_EQ(key.size(), 39);
        EXPECT_TRUE(keyForm.match(key).hasMatch()) << key.toStdString();
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 64);
}

// The task outlives the service that created it. It must end with a failure, without hanging and
// without touching the destroyed object.
TEST(InvoiceSubmission, PreparationInFlightFailsWhenItsServiceIsGone)
{
    RecordingServer server;
    server.enqueue(Reply::held());
    auto service = std::make_unique<InvoiceService>(server.baseUrl(), QStringLiteral("t"));
    // Creating the task already starts the request, so it can be in flight before anything awaits
    // it.
    QCoro::Task<Json> pending = prepare(*service, QStringLiteral("A"), std::nullopt, std::nullopt);
    // Destroying the service before the request has arrived would test another situation, so the
    // test stops here if nothing was received.
    ASSERT_TRUE(server.waitForRequests(1));
    service.reset();
    EXPECT_THROW(awaitTask(std::move(pending)), TransportFailure);
}

} // namespace
