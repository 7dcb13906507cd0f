#pragma once

#include "api/http_client.h"
#include "api/invoice_filter.h"
#include "model/json.h"

#include <QCoroTask>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

// The client of the invoicing server used by every screen but the login. One per screen,
// created when the screen opens and closed when it closes.
//
// Every operation completes with a result map whose "status" is "success", "error" (with the
// French "message" of `errorMessage`) or a workflow state, or fails with TransportFailure /
// FormatFailure when no usable answer came. An operation may outlive its service: after its
// first suspension it touches nothing of the service (see HttpClient).
class InvoiceService
{
public:
    InvoiceService(const QString &baseUrl, std::optional<QString> token);
    ~InvoiceService();
    InvoiceService(const InvoiceService &) = delete;
    InvoiceService &operator=(const InvoiceService &) = delete;

    const QString &baseUrl() const { return m_baseUrl; }
    const std::optional<QString> &token() const { return m_token; }

    // Aborts every request in flight (their callers get TransportFailure); later operations
    // fail the same way. A second call does nothing.
    void close();

    // GET /api/v1/server-info. Success: {"status", "version", "features": [texts]}, with no
    // feature when the server does not know the request (404). At most 1 MiB of the answer is
    // read.
    QCoro::Task<Json> serverInfo() const;
    // GET /api/v1/invoices, 20 per page, with what `filter` holds ("status", "q", "from", "to",
    // in that order after "page" and "perPage"). Success: {"status", "invoices": [records],
    // "pagination": {...}}.
    QCoro::Task<Json> listInvoices(int page, InvoiceFilter filter) const;
    // GET /api/v1/reports/summary of the period (an end absent is open). Success:
    // {"status", "summary": the answer, which readPeriodSummary reads}. At most 1 MiB of the
    // answer is read.
    QCoro::Task<Json> periodSummary(std::optional<QDate> from, std::optional<QDate> to) const;
    // GET /api/v1/invoices/export with what `filter` holds: the CSV file, handed to `write`
    // piece by piece as it arrives (see HttpClient::download). Success: {"status"} once the
    // whole file has been written; a refusal's body is never written. FormatFailure when the
    // server answers 200 with something else than CSV.
    QCoro::Task<Json> exportInvoices(InvoiceFilter filter,
                                     std::function<bool(QByteArrayView piece)> write,
                                     DownloadCancel cancel) const;
    // GET /api/v1/clients, with "q" when the trimmed query is not empty. Success:
    // {"status", "clients": [records]}.
    QCoro::Task<Json> listClients(QString query) const;
    // POST /api/v1/clients without id, PUT /api/v1/clients/{id} with one. Success:
    // {"status", "client": record}.
    QCoro::Task<Json> saveClient(Json client, std::optional<QString> id) const;
    // DELETE /api/v1/clients/{id}. Success: {"status"}.
    QCoro::Task<Json> deleteClient(QString id) const;

    // A fresh key for one provisional submission: "mobile_" followed by 16 bytes of the
    // operating system's secure random source, as 32 lowercase hexadecimal digits.
    QString generateIdempotencyKey() const;
    // Sends nothing: the envelope the form would send ("type", "ifu", "operator", "items",
    // "total", "payment", then "reference" when given, "idempotencyKey") and its local total.
    // Result: {"status": "local_simulation", "payload", "estimatedTotal", "message"}.
    QCoro::Task<Json> simulateLocaly(QString ifu, QString invoiceType, Json items,
                                     QString operatorName, Json payment,
                                     std::optional<QString> reference) const;
    // POST /api/v1/invoices with the key in the "Idempotency-Key" header; the envelope is
    // "type", "ifu", "operator", "items", "payment", then "reference", "aib" and "client" when
    // given. Accepts 200 and 202. Result: {"status", "invoiceId", "uid", "estimatedTotal",
    // "dgiTotal", "reconciliation", "message"}.
    QCoro::Task<Json> prepareLiveConfirm(std::optional<QString> aib, std::optional<Json> client,
                                         QString idempotencyKey, QString ifu, QString invoiceType,
                                         Json items, QString operatorName, Json payment,
                                         std::optional<QString> reference) const;
    // POST /api/v1/invoices/{id}/confirm with {"total": total}. Accepts 200. Result:
    // {"status", "codeMECeFDGI", "uid", "counter", "nim", "qrCode", "message"}.
    QCoro::Task<Json> confirmLive(QString invoiceId, qint64 total) const;
    // POST /api/v1/invoices/{id}/cancel with {}. Accepts 200. Result: {"status", "message"}.
    QCoro::Task<Json> cancelPending(QString invoiceId) const;
    // The same two requests for an invoice read from the server, whose record is shown: accept
    // 200. Result: {"status": "success", "invoice": the record that the server answered}.
    QCoro::Task<Json> confirmStoredInvoice(QString invoiceId, qint64 total) const;
    QCoro::Task<Json> cancelStoredInvoice(QString invoiceId) const;

private:
    using QueryItems = std::vector<std::pair<QString, QString>>;

    // "Content-Type", then "Authorization" when there is a token; a new map on every call.
    HttpHeaders headers() const;
    // baseUrl + path (which starts with "/api/v1/"), with the query percent-encoded in order.
    QUrl requestUrl(const QString &path, const QueryItems &query = {}) const;
    // Sends one request with `headers()` followed by `extraHeaders`.
    QCoro::Task<HttpResponse> send(const QByteArray &method, const QUrl &url,
                                   std::optional<Json> body,
                                   const HttpHeaders &extraHeaders = {}) const;
    // GET `url`, keeping no more of the answer than HttpDownload::maxKeptBody: a longer body is
    // cut there, and then fails to decode.
    QCoro::Task<HttpResponse> getBounded(const QUrl &url) const;
    // POST /api/v1/invoices/{id}/confirm with {"total": total}, and .../cancel with {}.
    QCoro::Task<HttpResponse> sendConfirmation(const QString &invoiceId, qint64 total) const;
    QCoro::Task<HttpResponse> sendCancellation(const QString &invoiceId) const;

    QString m_baseUrl;
    std::optional<QString> m_token;
    HttpClient m_httpClient;
};

// `text` as one percent-encoded URL path segment: no "/", "?" or "#" in it can change the path.
// Throws TransportFailure, before anything is sent, for "." and "..", which no encoding keeps
// in place.
QString pathSegment(const QString &text);
