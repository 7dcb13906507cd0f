#include "api/invoice_service.h"

#include "api/failures.h"

#include "model/estimated_total.h"

#include <QRandomGenerator>
#include <QUrl>
#include <array>
#include <cstring>

namespace {

Json refusal(const HttpResponse &response)
{
    return Json{{"status", "error"}, {"message", toUtf8(errorMessage(response))}};
}

// The members of `list` that are objects, in order; anything else is skipped.
Json objectsOf(const Json &list)
{
    Json objects = Json::array();
    for (const Json &member : list)
        if (member.is_object())
            objects.push_back(member);
    return objects;
}

} // namespace

InvoiceService::InvoiceService(const QString &baseUrl, std::optional<QString> token)
    : m_baseUrl(normaliseBaseUrl(baseUrl)), m_token(std::move(token))
{}

InvoiceService::~InvoiceService() { close(); }

void InvoiceService::close() { m_httpClient.close(); }

HttpHeaders InvoiceService::headers() const
{
    HttpHeaders headers{{"Content-Type", "application/json"}};
    if (m_token)
        headers.append({"Authorization", "Bearer " + m_token->toUtf8()});
    return headers;
}

QUrl InvoiceService::requestUrl(const QString &path, const QueryItems &query) const
{
    QString url = m_baseUrl + path;
    for (size_t i = 0; i < query.size(); ++i) {
        url += QLatin1Char(i == 0 ? '?' : '&');
        url += QString::fromLatin1(QUrl::toPercentEncoding(query[i].first)) + QLatin1Char('=')
            + QString::fromLatin1(QUrl::toPercentEncoding(query[i].second));
    }
    return QUrl(url);
}

QCoro::Task<HttpResponse> InvoiceService::send(const QByteArray &method, const QUrl &url,
                                               std::optional<Json> body,
                                               const HttpHeaders &extraHeaders) const
{
    HttpRequest request{method, url, headers() + extraHeaders, std::nullopt};
    if (body)
        request.body = encodeJsonBody(*body);
    return m_httpClient.send(std::move(request));
}

QCoro::Task<Json> InvoiceService::listInvoices(int page, std::optional<QString> status) const
{
    QueryItems query{{QStringLiteral("page"), QString::number(page)},
                     {QStringLiteral("perPage"), QStringLiteral("20")}};
    if (status)
        query.emplace_back(QStringLiteral("status"), *status);
    const HttpResponse response =
        co_await send("GET", requestUrl(QStringLiteral("/api/v1/invoices"), query), std::nullopt);
    if (response.statusCode != 200)
        co_return refusal(response);
    const Json body = decodeObject(response);
    const Json &data = jsonMember(body, "data");
    const Json &pagination = jsonMember(body, "pagination");
    if (!data.is_array() || !pagination.is_object())
        throw FormatFailure(QStringLiteral("La liste des factures reçue est invalide."));
    co_return Json{
        {"status", "success"}, {"invoices", objectsOf(data)}, {"pagination", pagination}};
}

QCoro::Task<Json> InvoiceService::listClients(QString query) const
{
    const QString search = query.trimmed();
    QueryItems items;
    if (!search.isEmpty())
        items.emplace_back(QStringLiteral("q"), search);
    const HttpResponse response =
        co_await send("GET", requestUrl(QStringLiteral("/api/v1/clients"), items), std::nullopt);
    if (response.statusCode != 200)
        co_return refusal(response);
    const Json body = decodeObject(response);
    const Json &data = jsonMember(body, "data");
    if (!data.is_array())
        throw FormatFailure(QStringLiteral("Liste des clients invalide."));
    co_return Json{{"status", "success"}, {"clients", objectsOf(data)}};
}

QCoro::Task<Json> InvoiceService::saveClient(Json client, std::optional<QString> id) const
{
    QString path = QStringLiteral("/api/v1/clients");
    if (id)
        path += QLatin1Char('/') + pathSegment(*id);
    const HttpResponse response = co_await send(id ? "PUT" : "POST", requestUrl(path), client);
    if (response.statusCode != 200 && response.statusCode != 201)
        co_return refusal(response);
    co_return Json{{"status", "success"}, {"client", decodeObject(response)}};
}

QCoro::Task<Json> InvoiceService::deleteClient(QString id) const
{
    const HttpResponse response = co_await send(
        "DELETE", requestUrl(QStringLiteral("/api/v1/clients/") + pathSegment(id)), std::nullopt);
    if (response.statusCode != 204)
        co_return refusal(response);
    co_return Json{{"status", "success"}};
}

QString pathSegment(const QString &text)
{
    // "." and ".." cannot be written as a segment that keeps its place: the URL layer reads them,
    // even percent-encoded, as moves to the same or the parent folder.
    if (text == QLatin1String(".") || text == QLatin1String(".."))
        throw TransportFailure(
            QStringLiteral("Identifiant inutilisable dans une adresse : « %1 ».").arg(text));
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// The submission endpoints.

namespace {

// `member` of `object`, or `fallback` when it is missing or null.
Json memberOr(const Json &object, const char *key, Json fallback)
{
    const Json &member = jsonMember(object, key);
    return member.is_null() ? std::move(fallback) : member;
}

QString stateMessage(const Json &status)
{
    return QStringLiteral("État de la demande : ") + jsonText(status);
}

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

QString invoicePath(const QString &invoiceId, const char *action)
{
    return QStringLiteral("/api/v1/invoices/") + pathSegment(invoiceId) + QLatin1Char('/')
        + QLatin1String(action);
}

} // namespace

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
    const qint64 total = estimatedTotal(items);
    Json envelope = envelopeStart(invoiceType, ifu, operatorName, std::move(items));
    envelope["total"] = static_cast<std::int64_t>(total);
    envelope["payment"] = std::move(payment);
    if (reference)
        envelope["reference"] = toUtf8(*reference);
    envelope["idempotencyKey"] = toUtf8(generateIdempotencyKey());

    Json result = Json::object();
    result["status"] = "local_simulation";
    result["payload"] = std::move(envelope);
    result["estimatedTotal"] = static_cast<std::int64_t>(total);
    result["message"] = "Simulation locale réussie - aucune requête envoyée à la DGI";
    co_return result;
}

QCoro::Task<Json> InvoiceService::prepareLiveConfirm(std::optional<QString> aib,
                                                     std::optional<Json> client,
                                                     QString idempotencyKey, QString ifu,
                                                     QString invoiceType, Json items,
                                                     QString operatorName, Json payment,
                                                     std::optional<QString> reference) const
{
    Json envelope = envelopeStart(invoiceType, ifu, operatorName, std::move(items));
    envelope["payment"] = std::move(payment);
    if (reference)
        envelope["reference"] = toUtf8(*reference);
    if (aib)
        envelope["aib"] = toUtf8(*aib);
    if (client)
        envelope["client"] = std::move(*client);

    HttpHeaders keyHeader;
    keyHeader.append({QByteArrayLiteral("Idempotency-Key"), idempotencyKey.toUtf8()});
    // Nothing of the service is touched after this wait: it may have been closed meanwhile.
    const HttpResponse response = co_await send(
        "POST", requestUrl(QStringLiteral("/api/v1/invoices")), std::move(envelope), keyHeader);
    if (response.statusCode != 200 && response.statusCode != 202)
        co_return refusal(response);

    const Json answer = decodeObject(response);
    const Json status = memberOr(answer, "status", "error");
    const Json &id = jsonMember(answer, "id");

    Json result = Json::object();
    result["status"] = status;
    result["invoiceId"] = id.is_null() ? std::string() : toUtf8(jsonText(id));
    result["uid"] = memberOr(answer, "dgiUid", "");
    result["estimatedTotal"] = memberOr(answer, "estimatedTotal", 0);
    result["dgiTotal"] = jsonMember(answer, "dgiTotal");
    result["reconciliation"] = jsonMember(answer, "reconciliation");
    if (status == "awaiting_confirmation")
        result["message"] = "Montants DGI reçus : vérifiez-les avant confirmation.";
    else if (status == "total_mismatch")
        result["message"] = "Écart entre le calcul local et le montant DGI : annulez la demande.";
    else
        result["message"] = toUtf8(stateMessage(status));
    co_return result;
}

QCoro::Task<Json> InvoiceService::confirmLive(QString invoiceId, qint64 total) const
{
    Json body = Json::object();
    body["total"] = static_cast<std::int64_t>(total);
    const HttpResponse response =
        co_await send("POST", requestUrl(invoicePath(invoiceId, "confirm")), std::move(body));
    if (response.statusCode != 200)
        co_return refusal(response);

    const Json answer = decodeObject(response);
    const Json &confirmation = jsonMember(jsonMember(answer, "dgiResponses"), "confirmation");

    Json result = Json::object();
    result["status"] = memberOr(answer, "status", "confirmed");
    result["codeMECeFDGI"] = jsonMember(confirmation, "codeMECeFDGI");
    result["uid"] = memberOr(answer, "dgiUid", "");
    result["counter"] = jsonMember(confirmation, "counters");
    result["nim"] = jsonMember(confirmation, "nim");
    result["qrCode"] = jsonMember(confirmation, "qrCode");
    result["message"] = "Facture confirmée avec succès par la DGI";
    co_return result;
}

QCoro::Task<Json> InvoiceService::cancelPending(QString invoiceId) const
{
    const HttpResponse response =
        co_await send("POST", requestUrl(invoicePath(invoiceId, "cancel")), Json::object());
    if (response.statusCode != 200)
        co_return refusal(response);

    const Json answer = decodeObject(response);
    const Json status = memberOr(answer, "status", "cancelled");

    Json result = Json::object();
    result["status"] = status;
    result["message"] = status == "cancelled" ? std::string("Demande annulée avec succès")
                                              : toUtf8(stateMessage(status));
    co_return result;
}
