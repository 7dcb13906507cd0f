#pragma once

#include "api/http_client.h"

#include <memory>

// The HTTP connection behind an HttpClient: the network stack lives in a module of its own
// (data/network.so, beside the application module), loaded on the first request, so that the
// program starts without the network and TLS libraries. Shares only headers with the
// application module.
class HttpConnection : public std::enable_shared_from_this<HttpConnection>
{
public:
    virtual ~HttpConnection() = default;

    // As HttpClient::send; the request in flight keeps the connection alive.
    virtual QCoro::Task<HttpResponse> send(HttpRequest request) = 0;
    // As HttpClient::download; the download in flight keeps the connection alive.
    virtual QCoro::Task<HttpResponse> download(HttpRequest request, HttpDownload download) = 0;
    // As HttpClient::close.
    virtual void close() = 0;
};

// What the network module exports: a new connection, owned by the caller.
typedef HttpConnection *(*FiscadeskOpenHttpConnection)();
#define FISCADESK_OPEN_HTTP_CONNECTION_SYMBOL "fiscadesk_open_http_connection"
