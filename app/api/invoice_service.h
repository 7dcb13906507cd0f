#pragma once

#include "api/http_client.h"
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

    QString m_baseUrl;
    std::optional<QString> m_token;
    HttpClient m_httpClient;
};

// `text` as one percent-encoded URL path segment: no "/", "?" or "#" in it can change the path.
QString pathSegment(const QString &text);
