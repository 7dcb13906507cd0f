/*
 * Builds the invoicing requests and passes each response to the result reader that fits its
 * endpoint. An operation assembles path, query and body from its by-value parameters, then goes
 * through `send`, `getBounded` or a download on the one shared HttpClient. These helpers are plain
 * functions, so the service's members are read before the operation first suspends. The local
 * simulation is the exception: it builds an envelope without any request.
 */
#include "api/invoice_service.h"

#include "api/failures.h"
#include "api/result_maps.h"

#include "model/estimated_total.h"

#include <QRandomGenerator>
#include <QUrl>
#include <array>
#include <cstring>

InvoiceService::InvoiceService(const QString &baseUrl, std::optional<QString> token)
    : m_baseUrl(normaliseBaseUrl(baseUrl)), m_token(std::move(token))
{}

InvoiceService::~InvoiceService() { close(); }

// The client stays closed for good: a later operation still builds its request, but its task fails
// with TransportFailure.
void InvoiceService::close() { m_httpClient.close(); }

HttpHeaders InvoiceService::headers() const
{
    HttpHeaders headers{{"Content-Type", "application/json"}};
    // Without a token the Authorization header is left out altogether, and the request still goes
    // out.
    if (m_token)
        headers.append({"Authorization", "Bearer " + m_token->toUtf8()});
    return headers;
}

// Only the query is encoded here. `path` is joined as it stands, so any variable part of it must
// already have gone through `pathSegment`.
QUrl InvoiceService::requestUrl(const QString &path, const QueryItems &query) const
{
    QString url = m_baseUrl + path;
    for (size_t i = 0; i < query.size(); ++i) {
        url += QLatin1Char(i == 0 ? '?' : '&');
        // Names and values are encoded separately, so a separator typed by the user stays data: a
        // search for "A&B" gives "q=A%26B" and does not start a second item.
        url += QString::fromLatin1(QUrl::toPercentEncoding(query[i].first)) + QLatin1Char('=')
            + QString::fromLatin1(QUrl::toPercentEncoding(query[i].second));
    }
    return QUrl(url);
}

// Not a coroutine: the reference parameters are used up before the task is returned, so
// temporaries may be passed. Turning this into a coroutine would let them dangle once it suspends.
QCoro::Task<HttpResponse> InvoiceService::send(const QByteArray &method, const QUrl &url,
                                               std::optional<Json> body,
                                               const HttpHeaders &extraHeaders) const
{
    HttpRequest request{method, url, headers() + extraHeaders, std::nullopt};
    // An absent body differs from an empty one: nullopt sends none, while an empty Json object is
    // encoded and sent.
    if (body)
        request.body = encodeJsonBody(*body);
    return m_httpClient.send(std::move(request));
}

namespace {

// The query items of `filter`, appended to `query` in order: "status", "q", "from", "to".
void addFilter(std::vector<std::pair<QString, QString>> &query, const InvoiceFilter &filter)
{
    if (filter.status)
        query.emplace_back(QStringLiteral("status"), *filter.status);
    // A search made only of spaces counts as no search, so "q" is omitted rather than sent empty.
    if (const QString search = filter.search.trimmed(); !search.isEmpty())
        query.emplace_back(QStringLiteral("q"), search);
    if (filter.from)
        query.emplace_back(QStringLiteral("from"), filter.from->toString(Qt::ISODate));
    if (filter.to)
        query.emplace_back(QStringLiteral("to"), filter.to->toString(Qt::ISODate));
}

} // namespace

QCoro::Task<HttpResponse> InvoiceService::getBounded(const QUrl &url) const
{
    // Refusing the body for every status makes the client keep it in the response, up to its
    // limit. `write` can stay empty because it is only for accepted bodies.
    HttpDownload keepOnly{[](const HttpResponse &) { return false; }, {}, {}};
    return m_httpClient.download(HttpRequest{"GET", url, headers(), std::nullopt},
                                 std::move(keepOnly));
}

QCoro::Task<Json> InvoiceService::serverInfo() const
{
    co_return serverInfoResult(
        co_await getBounded(requestUrl(QStringLiteral("/api/v1/server-info"))));
}

QCoro::Task<Json> InvoiceService::listInvoices(int page, InvoiceFilter filter) const
{
    // Page 2 without a filter gives "?page=2&perPage=20"; the page number is passed on without a
    // range check.
    QueryItems query{{QStringLiteral("page"), QString::number(page)},
                     {QStringLiteral("perPage"), QStringLiteral("20")}};
    addFilter(query, filter);
    co_return invoiceListResult(
        co_await send("GET", requestUrl(QStringLiteral("/api/v1/invoices"), query), std::nullopt));
}

QCoro::Task<Json> InvoiceService::periodSummary(std::optional<QDate> from,
                                                std::optional<QDate> to) const
{
    // Borrows the filter for its two dates only, so they are written as in the listing. With both
    // ends absent the URL has no query at all.
    InvoiceFilter period;
    period.from = from;
    period.to = to;
    QueryItems query;
    addFilter(query, period);
    co_return periodSummaryResult(
        co_await getBounded(requestUrl(QStringLiteral("/api/v1/reports/summary"), query)));
}

QCoro::Task<Json> InvoiceService::exportInvoices(InvoiceFilter filter,
                                                 std::function<bool(QByteArrayView piece)> write,
                                                 DownloadCancel cancel) const
{
    QueryItems query;
    addFilter(query, filter);
    HttpRequest request{"GET", requestUrl(QStringLiteral("/api/v1/invoices/export"), query),
                        headers(), std::nullopt};
    // Only the file goes to `write`: a refusal, or an answer of another kind, is kept to be read.
    HttpDownload download{isExportFile, std::move(write), std::move(cancel)};
    // A QCoro task starts when it is created, so the client member is used here, before the wait.
    // `download` is copied, and its copied `cancel` still shares the caller's state, so the caller
    // can stop the transfer.
    QCoro::Task<HttpResponse> receiving = m_httpClient.download(std::move(request), download);
    // Nothing of the service is touched after this wait: it may have been closed meanwhile.
    co_return exportResult(co_await std::move(receiving));
}

QCoro::Task<Json> InvoiceService::listClients(QString query) const
{
    const QString search = query.trimmed();
    QueryItems items;
    if (!search.isEmpty())
        items.emplace_back(QStringLiteral("q"), search);
    co_return clientListResult(
        co_await send("GET", requestUrl(QStringLiteral("/api/v1/clients"), items), std::nullopt));
}

QCoro::Task<Json> InvoiceService::saveClient(Json client, std::optional<QString> id) const
{
    QString path = QStringLiteral("/api/v1/clients");
    // The id decides both the path here and the method below, PUT with one and POST without. An id
    // refused by `pathSegment` throws inside the coroutine, so it reaches the caller as a failed
    // task.
    if (id)
        path += QLatin1Char('/') + pathSegment(*id);
    co_return savedClientResult(co_await send(id ? "PUT" : "POST", requestUrl(path), client));
}

QCoro::Task<Json> InvoiceService::deleteClient(QString id) const
{
    co_return deletedClientResult(co_await send(
        "DELETE", requestUrl(QStringLiteral("/api/v1/clients/") + pathSegment(id)), std::nullopt));
}

QString pathSegment(const QString &text)
{
    // "." and ".." cannot be written as a segment that keeps its place: the URL layer reads them,
    // even percent-encoded, as moves to the same or the parent folder.
    if (text == QLatin1String(".") || text == QLatin1String(".."))
        throw TransportFailure(
            QStringLiteral("Identifiant inutilisable dans une adresse : « %1 ».").arg(text));
    // "A/1?" becomes "A%2F1%3F", which stays a single segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The submission endpoints.

namespace {

// The members that every invoice envelope starts with, in order.
Json envelopeStart(const QString &invoiceType, const QString &ifu, const QString &operatorName,
                   Json items)
{
    Json envelope = Json::object();
    envelope["type"] = toUtf8(invoiceType);
    envelope["ifu"] = toUtf8(ifu);
    envelope["operator"] = Json{{"name", toUtf8(operatorName)}};
    envelope["items"] = std::move(items);
    return envelope;
}

// Id "42" with action "confirm" gives "/api/v1/invoices/42/confirm". Only the id is encoded;
// `action` must be a plain literal.
QString invoicePath(const QString &invoiceId, const char *action)
{
    return QStringLiteral("/api/v1/invoices/") + pathSegment(invoiceId) + QLatin1Char('/')
        + QLatin1String(action);
}

} // namespace

// Four 32-bit words give 16 bytes, hence 32 digits and a key of 39 characters with its prefix.
// Each call draws a new key, so a caller that needs the same one again must keep it.
QString InvoiceService::generateIdempotencyKey() const
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    QByteArray bytes(16, Qt::Uninitialized);
    std::memcpy(bytes.data(), words.data(), 16);
    return QStringLiteral("mobile_") + QString::fromLatin1(bytes.toHex());
}

QCoro::Task<Json> InvoiceService::simulateLocaly(QString ifu, QString invoiceType, Json items,
                                                 QString operatorName, Json payment,
                                                 std::optional<QString> reference) const
{
    // The total must be computed before `items` is moved into the envelope on the next line.
    const qint64 total = estimatedTotal(items);
    Json envelope = envelopeStart(invoiceType, ifu, operatorName, std::move(items));
    envelope["total"] = static_cast<std::int64_t>(total);
    envelope["payment"] = std::move(payment);
    if (reference)
        envelope["reference"] = toUtf8(*reference);
    // Here the key is a member of the envelope, whereas the live submission carries it in a
    // header.
    envelope["idempotencyKey"] = toUtf8(generateIdempotencyKey());

    Json result = Json::object();
    result["status"] = "local_simulation";
    result["payload"] = std::move(envelope);
    result["estimatedTotal"] = static_cast<std::int64_t>(total);
    result["message"] = "Simulation locale réussie - aucune requête envoyée à la DGI";
    // Nothing is awaited in this coroutine, so the result is ready as soon as the call returns.
    co_return result;
}

QCoro::Task<Json> InvoiceService::prepareLiveConfirm(std::optional<QString> aib,
                                                     std::optional<Json> client,
                                                     QString idempotencyKey, QString ifu,
                                                     QString invoiceType, Json items,
                                                     QString operatorName, Json payment,
                                                     std::optional<QString> reference) const
{
    // Unlike the simulation, the envelope holds no total. The figure to confirm is sent later, by
    // `sendConfirmation`.
    Json envelope = envelopeStart(invoiceType, ifu, operatorName, std::move(items));
    envelope["payment"] = std::move(payment);
    if (reference)
        envelope["reference"] = toUtf8(*reference);
    if (aib)
        envelope["aib"] = toUtf8(*aib);
    if (client)
        envelope["client"] = std::move(*client);

    HttpHeaders keyHeader;
    // The key comes from the caller and is not generated here, so repeating a submission with the
    // same key is the caller's choice.
    keyHeader.append({QByteArrayLiteral("Idempotency-Key"), idempotencyKey.toUtf8()});
    // Nothing of the service is touched after this wait: it may have been closed meanwhile.
    co_return submissionResult(co_await send("POST", requestUrl(QStringLiteral("/api/v1/invoices")),
                                             std::move(envelope), keyHeader));
}

// Shared by `confirmLive` and `confirmStoredInvoice`, which differ only in how they read the
// response. An unusable id throws directly from here, before any request, and the awaiting
// coroutine turns that into its own failure.
QCoro::Task<HttpResponse> InvoiceService::sendConfirmation(const QString &invoiceId,
                                                           qint64 total) const
{
    Json body = Json::object();
    body["total"] = static_cast<std::int64_t>(total);
    return send("POST", requestUrl(invoicePath(invoiceId, "confirm")), std::move(body));
}

QCoro::Task<HttpResponse> InvoiceService::sendCancellation(const QString &invoiceId) const
{
    // The explicit empty object makes the body "{}"; nullopt would send no body.
    return send("POST", requestUrl(invoicePath(invoiceId, "cancel")), Json::object());
}

QCoro::Task<Json> InvoiceService::confirmLive(QString invoiceId, qint64 total) const
{
    co_return confirmationResult(co_await sendConfirmation(invoiceId, total));
}

QCoro::Task<Json> InvoiceService::cancelPending(QString invoiceId) const
{
    co_return cancellationResult(co_await sendCancellation(invoiceId));
}

// Same request as `confirmLive`, but the response is read as the stored invoice's record instead
// of a workflow state.
QCoro::Task<Json> InvoiceService::confirmStoredInvoice(QString invoiceId, qint64 total) const
{
    co_return storedInvoiceResult(co_await sendConfirmation(invoiceId, total));
}

QCoro::Task<Json> InvoiceService::cancelStoredInvoice(QString invoiceId) const
{
    co_return storedInvoiceResult(co_await sendCancellation(invoiceId));
}
