#include "api/invoice_service.h"

#include <QUrl>

InvoiceService::InvoiceService(const QString &baseUrl, std::optional<QString> token)
    : m_baseUrl(normaliseBaseUrl(baseUrl)), m_token(std::move(token))
{
}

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

QString pathSegment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}
