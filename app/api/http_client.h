#pragma once

#include "api/wire.h"

#include <QByteArrayView>
#include <QCoroTask>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class HttpConnection;

struct HttpRequest
{
    QByteArray method;
    QUrl url;
    HttpHeaders headers;
    std::optional<QByteArray> body;
};

// Stops a download from outside it; copies share one state. Everything runs on the
// user-interface thread.
class DownloadCancel
{
public:
    // Stops the download, which then fails with TransportFailure; later calls do nothing.
    void cancel() const
    {
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        if (std::function<void()> stop = std::exchange(m_state->stop, {}))
            stop();
    }
    bool isCancelled() const { return m_state->cancelled; }
    // What `cancel` runs (the download in flight sets it), in place of the former one; runs at
    // once when the download is already cancelled.
    void setStop(std::function<void()> stop) const
    {
        if (m_state->cancelled && stop)
            stop();
        else
            m_state->stop = std::move(stop);
    }

private:
    struct State
    {
        bool cancelled = false;
        std::function<void()> stop;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Where the body of a download goes, as it arrives.
struct HttpDownload
{
    // The most a download reads ahead of `write`, and the size of the largest piece.
    static constexpr qsizetype pieceSize = 64 * 1024;
    // The most of an answer that is not written that is kept (beyond it, the rest is dropped).
    static constexpr qsizetype maxKeptBody = 1024 * 1024;

    // Whether the body of the final answer (`head`: its status and headers, no body) goes to
    // `write`; when not, the body is kept as the response's, as far as maxKeptBody.
    std::function<bool(const HttpResponse &head)> accept;
    // Each piece of an accepted body, in order; false stops the download, which then fails
    // with TransportFailure.
    std::function<bool(QByteArrayView piece)> write;
    DownloadCancel cancel;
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

    // Sends `request` and hands the body of its final answer to `download` as it arrives, so
    // that no more than HttpDownload::pieceSize of it is held at a time: the response's status
    // and headers, with the body kept when `download` did not accept it. TransportFailure when
    // no answer came, when the download was cancelled or `write` stopped it.
    QCoro::Task<HttpResponse> download(HttpRequest request, HttpDownload download) const;

    // Aborts every request in flight; later requests fail at once. Idempotent.
    void close();

private:
    // The connection, opened by the first request; null, with why, when the network module
    // cannot be loaded.
    HttpConnection *connection(QString &failure) const;

    // Opened by the first request, which loads the network module.
    mutable std::shared_ptr<HttpConnection> m_connection;
    bool m_closed = false;
};
