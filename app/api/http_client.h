#pragma once

#include "api/wire.h"

#include <QCoroTask>
#include <QUrl>
#include <memory>
#include <optional>

class HttpConnection;

struct HttpRequest
{
    QByteArray method;
    QUrl url;
    HttpHeaders headers;
    std::optional<QByteArray> body;
};

// An HTTP client that keeps its connections open between requests. It follows redirects
// itself (at most 5, never from HTTPS to HTTP, and never carrying the Authorization header to
// another origin), has no time-out, no retry, no cache and no cookies.
//
// The network stack is loaded by the first request, not at start (api/http_connection.h).
//
// `send` may outlive the client: a request in flight keeps what it needs alive, and `close`
// (or the destructor) makes it fail with TransportFailure. The failure is delivered from the
// event loop, never from inside `close`, so a screen may close its client while it is being
// torn down.
class HttpClient
{
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // The response of any status, or TransportFailure when no answer came.
    QCoro::Task<HttpResponse> send(HttpRequest request) const;

    // Aborts every request in flight; later requests fail at once. Idempotent.
    void close();

private:
    // Opened by the first request, which loads the network module.
    mutable std::shared_ptr<HttpConnection> m_connection;
    bool m_closed = false;
};
