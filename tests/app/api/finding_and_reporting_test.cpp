// The requests that find and report invoices: the listing's filters, what the server offers,
// the period's summary and the CSV export received piece by piece.

#include "api/failures.h"
#include "api/invoice_service.h"
#include "api/period_summary_reader.h"
#include "api/server_features.h"
#include "await_task.h"
#include "period_summary_answer.h"
#include "recording_server.h"

#include <gtest/gtest.h>

namespace {

using Reply = RecordingServer::Reply;

const QDate march1(2024, 3, 1);
const QDate march31(2024, 3, 31);

QByteArray dump(const Json &json) { return QByteArray::fromStdString(json.dump()); }

// Filters follow the page in a fixed order: status, q, from, to. An empty filter, or a search of
// spaces only, adds nothing. The search is encoded as UTF-8 bytes, so É becomes %C3%89; & becomes
// %26 and # becomes %23, since left bare they would split the query or end it.
TEST(FindingAndReporting, TheListingSendsEachFilterAfterThePage)
{
    const struct
    {
        const char *name;
        InvoiceFilter filter;
        QByteArray query;
    } cases[] = {
        {"nothing", {}, "page=2&perPage=20"},
        {"blank search", {std::nullopt, QStringLiteral("   "), {}, {}}, "page=2&perPage=20"},
        {"search trimmed and encoded",
         {std::nullopt, QStringLiteral("  Épicerie Zoé & fils #12 "), {}, {}},
         "page=2&perPage=20&q=%C3%89picerie%20Zo%C3%A9%20%26%20fils%20%2312"},
        {"period",
         {std::nullopt, {}, march1, march31},
         "page=2&perPage=20&from=2024-03-01&to=2024-03-31"},
        {"everything",
         {QStringLiteral("confirmed"), QStringLiteral("TEST-K7PQ"), march1, march31},
         "page=2&perPage=20&status=confirmed&q=TEST-K7PQ&from=2024-03-01&to=2024-03-31"},
    };
    RecordingServer server;
    InvoiceService service(server.baseUrl(), QStringLiteral("tok"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(Reply::json(200, R"({"data": [], "pagination": {}})"));
        EXPECT_EQ(awaitTask(service.listInvoices(2, c.filter))["status"], "success");
        EXPECT_EQ(server.requests().last().target, "/api/v1/invoices?" + c.query);
    }
}

TEST(FindingAndReporting, ServerInfoNamesTheFeaturesAndA404HasNone)
{
    RecordingServer server;
    InvoiceService service(server.baseUrl(), QStringLiteral("tok"));

    // The 7 is dropped from the list because it is not a string. The unknown "x" stays in the list
    // but turns no feature on.
    server.enqueue(Reply::json(
        200, R"({"version": "1.0.0", "features": ["invoice-search", 7, "period-summary", "x"]})"));
    const Json info = awaitTask(service.serverInfo());
    EXPECT_EQ(server.requests().last().target, "/api/v1/server-info");
    EXPECT_EQ(server.requests().last().header("Authorization"), "Bearer tok");
    EXPECT_EQ(
        info.dump(),
        R"({"status":"success","version":"1.0.0","features":["invoice-search","period-summary","x"]})");
    const ServerFeatures features = ServerFeatures::of(info);
    EXPECT_TRUE(features.search);
    EXPECT_TRUE(features.summary);
    EXPECT_FALSE(features.period);
    EXPECT_FALSE(features.exportCsv);

    // A 404 is read as a server that offers no feature, so the result is still a success. The 401
    // below remains an error.
    server.enqueue(Reply::json(404, R"({"error": "Route inconnue."})"));
    const Json none = awaitTask(service.serverInfo());
    EXPECT_EQ(none["status"], "success");
    EXPECT_FALSE(ServerFeatures::of(none).any());

    server.enqueue(Reply::json(401, R"({"error": "Session expirée."})"));
    EXPECT_EQ(awaitTask(service.serverInfo()).dump(),
              R"({"status":"error","message":"Session expirée."})");

    // Both bodies are valid JSON objects; they fail because "features" is a string in the first
    // and absent from the second.
    for (const QByteArray &body :
         {QByteArray(R"({"features": "invoice-search"})"), QByteArray(R"({"version": "1.0.0"})")}) {
        server.enqueue(Reply::json(200, body));
        try {
            awaitTask(service.serverInfo());
            ADD_FAILURE() << "no failure for " << body.toStdString();
        } catch (const FormatFailure &failure) {
            EXPECT_EQ(failure.text(), "Les informations du serveur reçues sont invalides.");
        }
    }
}

TEST(FindingAndReporting, AnAnswerBeyondItsBoundIsCutAndFailsToDecode)
{
    RecordingServer server;
    InvoiceService service(server.baseUrl(), QStringLiteral("tok"));
    QByteArray endless = R"({"features": [)";
    while (endless.size() < 3 * HttpDownload::maxKeptBody)
        endless += R"("invoice-search", )";
    // This ending makes the whole body valid JSON, so the failure can only come from the cut at
    // maxKeptBody, which loses the closing brackets.
    server.enqueue(Reply::json(200, endless + R"("period-summary"]})"));
    EXPECT_THROW(awaitTask(service.serverInfo()), FormatFailure);
    server.enqueue(Reply::json(200, endless + "]}"));
    EXPECT_THROW(awaitTask(service.periodSummary(march1, march31)), FormatFailure);
}

TEST(FindingAndReporting, ThePeriodSummaryIsReadWhole)
{
    RecordingServer server;
    InvoiceService service(server.baseUrl(), QStringLiteral("tok"));
    server.enqueue(Reply::json(200, dump(periodSummaryAnswer())));
    const Json result = awaitTask(service.periodSummary(march1, march31));
    EXPECT_EQ(server.requests().last().target,
              "/api/v1/reports/summary?from=2024-03-01&to=2024-03-31");
    // Stops the test here on an error, since the result would then hold no summary to read.
    ASSERT_EQ(result["status"], "success");

    const PeriodSummary summary = readPeriodSummary(result["summary"]);
    EXPECT_EQ(summary.types[0].count, 41);
    EXPECT_EQ(summary.types[1].total, 400000);
    EXPECT_EQ(summary.types[2].count, 1);
    EXPECT_EQ(summary.gross.count, 43);
    EXPECT_EQ(summary.gross.total, 3350000);
    EXPECT_EQ(summary.gross.groups[0].amount, 150000);
    // An absent amount is kept apart from zero: this VAT and the net count below have no value,
    // while the net group at index 3 does have one, 0.
    EXPECT_EQ(summary.gross.groups[0].vat, std::nullopt);
    EXPECT_EQ(summary.gross.groups[2].amount, 400000);
    EXPECT_EQ(summary.creditNotes.groups[1].beforeTax, 50000);
    EXPECT_EQ(summary.net.groups[1].vat, 351000);
    EXPECT_EQ(summary.net.groups[3].beforeTax, 0);
    EXPECT_EQ(summary.net.count, std::nullopt);
    EXPECT_EQ(summary.net.aib, 435000);
    EXPECT_EQ(summary.gross.specificTaxes, 5000);

    // Open ends are left out of the query.
    server.enqueue(Reply::json(200, dump(periodSummaryAnswer())));
    awaitTask(service.periodSummary(std::nullopt, std::nullopt));
    EXPECT_EQ(server.requests().last().target, "/api/v1/reports/summary");

    // A refusal by the server comes back as an error map with its message unchanged; only an
    // answer that cannot be read throws.
    server.enqueue(Reply::json(400, R"({"error": "« from » doit être une date AAAA-MM-JJ."})"));
    EXPECT_EQ(awaitTask(service.periodSummary(march31, march1)).dump(),
              R"({"status":"error","message":"« from » doit être une date AAAA-MM-JJ."})");
}

// Each row spoils one member of an otherwise valid answer, so the failure must name that member by
// its dotted path.
TEST(FindingAndReporting, AMalformedSummaryIsAFormatFailureNamingTheMember)
{
    // Gives a copy of the answer with the member at `path` replaced by `value`, or removed when
    // `value` is discarded. The answer is taken by value, so one row's change never reaches
    // another.
    const auto without = [](Json answer, const std::vector<std::string> &path, Json value) {
        Json *member = &answer;
        // Stops one step before the end, leaving `member` on the parent. For types, FV, count it
        // ends on types.FV, where "count" is then set.
        for (size_t i = 0; i + 1 < path.size(); ++i)
            member = &(*member)[path[i]];
        if (value.is_discarded())
            member->erase(path.back());
        else
            (*member)[path.back()] = std::move(value);
        return answer;
    };
    // The mark for removal. A null would not do, because it is a value that a member can really
    // hold.
    const Json gone(Json::value_t::discarded);
    // The integer checks refuse 1.5, a number written as a string, and 18446744073709551615, which
    // is 2^64 - 1 and does not fit a signed 64-bit integer. The count of -1 is an integer, so it
    // gets its own message. The empty array shows that "net" must be an object.
    const struct
    {
        Json answer;
        const char *member;
        const char *problem;
    } cases[] = {
        {without(periodSummaryAnswer(), {"types", "EA"}, gone), "types.EA",
         "manque ou n’est pas un objet"},
        {without(periodSummaryAnswer(), {"gross", "groups", "F"}, gone), "gross.groups.F",
         "manque ou n’est pas un objet"},
        {without(periodSummaryAnswer(), {"creditNotes", "groups", "D", "vat"}, 1.5),
         "creditNotes.groups.D.vat", "manque ou n’est pas un nombre entier"},
        {without(periodSummaryAnswer(), {"net", "total"}, "3291000"), "net.total",
         "manque ou n’est pas un nombre entier"},
        {without(periodSummaryAnswer(), {"gross", "aib"}, Json::parse("18446744073709551615")),
         "gross.aib", "manque ou n’est pas un nombre entier"},
        {without(periodSummaryAnswer(), {"types", "FV", "count"}, -1), "types.FV.count",
         "est négatif"},
        {without(periodSummaryAnswer(), {"net"}, Json::array()), "net",
         "manque ou n’est pas un objet"},
    };
    RecordingServer server;
    InvoiceService service(server.baseUrl(), QStringLiteral("tok"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.member);
        server.enqueue(Reply::json(200, dump(c.answer)));
        try {
            awaitTask(service.periodSummary(march1, march31));
            ADD_FAILURE() << "no failure";
        } catch (const FormatFailure &failure) {
            EXPECT_EQ(failure.text(),
                      QStringLiteral("Le résumé de la période reçu est invalide : « %1 » %2.")
                          .arg(QString::fromUtf8(c.member), QString::fromUtf8(c.problem)));
        }
    }
}

// Collects what an export writes.
struct Written
{
    // Kept apart, not joined, so that a test can check the size of each piece.
    QList<QByteArray> pieces;
    bool refuse = false;

    // The function holds a pointer to this object, so the object must stay in place until the
    // export has ended.
    std::function<bool(QByteArrayView)> writer()
    {
        return [this](QByteArrayView piece) {
            // Copied because a view does not own its bytes. The piece is recorded even when it is
            // about to be refused, which lets a test wait for it.
            pieces.append(piece.toByteArray());
            return !refuse;
        };
    }
    QByteArray all() const { return pieces.join(); }
};

const QByteArray csvType = "text/csv; charset=utf-8";

// Sends the file in two halves and holds back the second until the first has been written, so an
// export that gathered the whole file before writing would time out.
TEST(FindingAndReporting, TheExportIsWrittenAsItArrivesInBoundedPieces)
{
    RecordingServer server;
    InvoiceService service(server.baseUrl(), QStringLiteral("tok"));
    // The text starts with the UTF-8 byte order mark. The quote after \xBF also ends that escape:
    // a hexadecimal digit there would be read as part of it.
    QByteArray file = "\xEF\xBB\xBF\"Date\";\"Type\"\r\n";
    // At least five pieces long, so each half exceeds the piece size and has to be split.
    while (file.size() < 5 * HttpDownload::pieceSize)
        file += "\"05/03/2024 09:07\";\"FV\"\r\n";
    const qsizetype half = file.size() / 2;
    // Announces the full size but sends half, which leaves the download open.
    server.enqueue(Reply::started(csvType, file.size(), file.left(half)));

    Written written;
    InvoiceFilter filter{QStringLiteral("confirmed"), QStringLiteral("zoé"), march1, march31};
    // The task is not awaited yet: the request must leave on its own so that the test can watch
    // the transfer midway.
    QCoro::Task<Json> exporting = service.exportInvoices(filter, written.writer(), {});
    ASSERT_TRUE(server.waitForRequests(1));
    // The filters are those of the listing, but no page or perPage is sent.
    EXPECT_EQ(server.requests()[0].target,
              "/api/v1/invoices/export?status=confirmed&q=zo%C3%A9&from=2024-03-01&to=2024-03-31");
    ASSERT_TRUE(QTest::qWaitFor([&] { return written.all().size() == half; }, 5000))
        << "the first half is written before the rest arrives";
    server.sendMore(file.mid(half));
    EXPECT_EQ(awaitTask(std::move(exporting)).dump(), R"({"status":"success"})");
    EXPECT_EQ(written.all(), file);
    for (const QByteArray &piece : std::as_const(written.pieces))
        EXPECT_LE(piece.size(), HttpDownload::pieceSize);
}

TEST(FindingAndReporting, AnExportThatIsNotTheFileIsNeverWritten)
{
    RecordingServer server;
    InvoiceService service(server.baseUrl(), QStringLiteral("tok"));
    // Shared by the three answers below, so the final check that nothing was written covers them
    // all.
    Written written;

    server.enqueue(Reply::json(400, R"({"error": "« from » doit être une date AAAA-MM-JJ."})"));
    EXPECT_EQ(awaitTask(service.exportInvoices({}, written.writer(), {})).dump(),
              R"({"status":"error","message":"« from » doit être une date AAAA-MM-JJ."})");

    // An error page far larger than any message: read up to its bound, never written.
    server.enqueue(Reply::json(502, QByteArray(3 * HttpDownload::maxKeptBody, 'x'), "text/html"));
    EXPECT_EQ(awaitTask(service.exportInvoices({}, written.writer(), {})).dump(),
              R"({"status":"error","message":"Réponse serveur invalide (HTTP 502)."})");

    // The status is a success, so only the kind of content tells that this is not the export; that
    // is a failure, not an error map.
    server.enqueue(Reply::json(200, R"({"data": []})"));
    try {
        awaitTask(service.exportInvoices({}, written.writer(), {}));
        ADD_FAILURE() << "no failure";
    } catch (const FormatFailure &failure) {
        EXPECT_EQ(failure.text(), "Le serveur n’a pas envoyé un fichier CSV.");
    }
    EXPECT_TRUE(written.pieces.isEmpty());
}

TEST(FindingAndReporting, AnExportStopsWhenCancelledOrWhenTheWriterRefuses)
{
    RecordingServer server;
    InvoiceService service(server.baseUrl(), QStringLiteral("tok"));
    for (const bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "writer refuses");
        // Announces 1000 bytes and sends 11, so the transfer cannot finish by itself and only the
        // cancellation or the refusal can end it.
        server.enqueue(Reply::started(csvType, 1000, "\xEF\xBB\xBF\"Date\"\r\n"));
        Written written;
        // Exactly one cause acts in each round, and the text of the failure must tell them apart.
        written.refuse = !cancelled;
        DownloadCancel cancel;
        QCoro::Task<Json> exporting = service.exportInvoices({}, written.writer(), cancel);
        // Waiting for the first piece makes sure that the cancellation strikes a transfer already
        // under way.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !written.pieces.isEmpty(); }, 5000));
        if (cancelled)
            cancel.cancel();
        try {
            awaitTask(std::move(exporting));
            ADD_FAILURE() << "no failure";
        } catch (const TransportFailure &failure) {
            EXPECT_EQ(failure.text(),
                      cancelled ? "Le téléchargement a été annulé."
                                : "Le téléchargement a été interrompu.");
        }
        // The reply was never completed, so its connection is closed before the next round starts.
        server.dropConnections();
    }
}

TEST(FindingAndReporting, ClosingTheServiceWithAnExportInFlightFailsIt)
{
    RecordingServer server;
    server.enqueue(Reply::started(csvType, 1000, "\xEF\xBB\xBF"));
    // Held by pointer so that the test can destroy the service while the task is still alive.
    auto service = std::make_unique<InvoiceService>(server.baseUrl(), QStringLiteral("tok"));
    Written written;
    QCoro::Task<Json> exporting = service->exportInvoices({}, written.writer(), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !written.pieces.isEmpty(); }, 5000));
    service.reset();
    // The task must end with a failure instead of waiting for the 997 bytes that never come.
    EXPECT_THROW(awaitTask(std::move(exporting)), TransportFailure);
}

} // namespace
