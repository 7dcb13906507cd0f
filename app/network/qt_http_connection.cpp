// The network module: HttpConnection over Qt Network.

#include "api/failures.h"
#include "api/http_connection.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>

namespace {

// Requests carry exactly the headers their operation names: a cookie a server sets is
// neither kept nor sent back.
class NoCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    bool insertCookie(const QNetworkCookie &) override { return false; }
    bool updateCookie(const QNetworkCookie &) override { return false; }
};

// send() and download() hand a shared pointer to this object to sendOn and downloadOn, which run
// one request per round: start it, list it in `inFlight`, wait, check for closing, then return the
// answer or follow its redirect. Through `closed` and `inFlight`, close() reaches the coroutines
// that are waiting.
class QtHttpConnection : public HttpConnection
{
public:
    // The manager takes ownership of the jar.
    QtHttpConnection() { manager->setCookieJar(new NoCookieJar); }
    QtHttpConnection(const QtHttpConnection &) = delete;
    QtHttpConnection &operator=(const QtHttpConnection &) = delete;
    ~QtHttpConnection() override { manager->deleteLater(); }

    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    QCoro::Task<HttpResponse> download(HttpRequest request, HttpDownload download) override;
    void close() override;

    // Deleted from the event loop: the last owner may let go while one of its replies is
    // still emitting `finished`. A child of the application, so that one let go once the loop
    // has ended still goes (and stops its HTTP thread) before the application does.
    QNetworkAccessManager *manager = new QNetworkAccessManager(QCoreApplication::instance());
    // A coroutine adds its reply before waiting and removes it on waking, so these are the replies
    // close() has to abort.
    QSet<QNetworkReply *> inFlight;
    // Stays true once set; the coroutines test it before a new request and again after the wait.
    bool closed = false;
};

constexpr int maxRedirects = 5;

QString hostOf(const QUrl &url)
{
    // port() is negative when the URL names no port; the host then stands alone.
    return url.port() < 0 ? url.host() : QStringLiteral("%1:%2").arg(url.host()).arg(url.port());
}

QString transportText(const QNetworkReply &reply)
{
    const QString host = hostOf(reply.url());
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Connexion refusée par %1.").arg(host);
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Serveur introuvable : %1.").arg(host);
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("La connexion a été coupée par %1.").arg(host);
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("La requête a été interrompue.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Échec de la connexion sécurisée (TLS) avec %1 : %2")
            .arg(host, reply.errorString());
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("Le réseau est indisponible.");
    default: return QStringLiteral("Erreur réseau avec %1 : %2").arg(host, reply.errorString());
    }
}

// Errors of the connection itself, as opposed to an HTTP status the server chose.
bool isTransportError(QNetworkReply::NetworkError error)
{
    // The range covers Qt's connection and proxy errors. A 404 also sets an error on the reply,
    // but one outside this range, so it reaches the caller as an ordinary response.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)
        || error == QNetworkReply::ProtocolFailure;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    // A port left out counts as 443 for https and 80 otherwise, so over https a URL without a port
    // and one with ":443" have the same origin.
    const auto defaultPort = [](const QUrl &url) {
        return url.port(
            url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && defaultPort(a) == defaultPort(b);
}

void removeHeader(HttpHeaders &headers, const QByteArray &name)
{
    // Header names ignore case in HTTP, so "authorization" has to go as well as "Authorization".
    headers.removeIf(
        [&](const auto &header) { return header.first.compare(name, Qt::CaseInsensitive) == 0; });
}

QNetworkReply *start(QNetworkAccessManager &manager, const HttpRequest &request)
{
    QNetworkRequest networkRequest(request.url);
    // Qt must hand redirects back unfollowed, because redirection() applies its own rules on the
    // count, the scheme and the token.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);
    // A GET that has a body cannot go through get(), so it takes the custom path with the other
    // methods.
    if (request.method == "GET" && !request.body)
        return manager.get(networkRequest);
    return manager.sendCustomRequest(networkRequest, request.method,
                                     request.body.value_or(QByteArray()));
}

// Follows one redirect answer, after `redirects` others: the next request, or nothing when
// `response` is final.
std::optional<HttpRequest> redirection(const HttpRequest &request, const QUrl &answeredUrl,
                                       const HttpResponse &response, const QUrl &origin,
                                       int redirects)
{
    if (!isRedirect(response.statusCode))
        return std::nullopt;
    const auto location = response.header("Location");
    if (!location)
        return std::nullopt;
    // `redirects` counts those already followed: five pass, and a sixth redirect answer throws, so
    // one call sends at most six requests.
    if (redirects >= maxRedirects)
        throw TransportFailure(
            QStringLiteral("Trop de redirections (plus de %1).").arg(maxRedirects));

    HttpRequest next = request;
    // Location may be relative; resolving it against the URL that answered keeps "/x" on that
    // server.
    next.url = answeredUrl.resolved(QUrl::fromEncoded(location->trimmed()));
    const QString scheme = next.url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw TransportFailure(
            QStringLiteral("Redirection refusée vers « %1 ».").arg(next.url.toString()));
    // Compares with the hop just answered, not the first URL: once a chain has moved from http to
    // https it cannot go back.
    if (answeredUrl.scheme().toLower() == QLatin1String("https")
        && scheme != QLatin1String("https"))
        throw TransportFailure(
            QStringLiteral("Redirection refusée vers une adresse non sécurisée : %1.")
                .arg(hostOf(next.url)));
    // The bearer token belongs to the server it was issued by.
    if (!sameOrigin(origin, next.url))
        removeHeader(next.headers, "Authorization");
    // The follow-up becomes a GET without a body after a 303, or after a 301 or 302 answer to a
    // POST. A 307 or 308 keeps the method and the body, so the data is sent again.
    if (response.statusCode == 303
        || ((response.statusCode == 301 || response.statusCode == 302)
            && request.method == "POST")) {
        next.method = "GET";
        next.body.reset();
    }
    return next;
}

// A free coroutine that takes the connection by shared pointer: the pointer lives in the
// coroutine's frame and keeps the connection alive until the request ends, even if the other
// owners let go.
QCoro::Task<HttpResponse> sendOn(std::shared_ptr<QtHttpConnection> connection, HttpRequest request)
{
    // The first URL stays the reference for every hop. Since `request` is replaced by the stripped
    // copy, a token dropped on the way to another server does not come back if a later hop returns
    // here.
    const QUrl origin = request.url;
    for (int redirects = 0;; ++redirects) {
        if (connection->closed)
            throw TransportFailure::closed();

        QNetworkReply *reply = start(*connection->manager, request);
        connection->inFlight.insert(reply);
        co_await reply;
        connection->inFlight.remove(reply);
        reply->deleteLater();

        if (connection->closed) {
            // Closing may happen while the owner is being torn down: report it from the event
            // loop, not from inside close().
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            throw TransportFailure::closed();
        }
        // No status means that no HTTP answer came. A transport error beside a valid status, such
        // as a connection cut in the middle of the body, also throws, so a truncated body is not
        // returned as complete.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || isTransportError(reply->error()))
            throw TransportFailure(transportText(*reply));

        HttpResponse response{status.toInt(), reply->rawHeaderPairs(), reply->readAll()};
        auto next = redirection(request, reply->url(), response, origin, redirects);
        if (!next)
            co_return response;
        request = std::move(*next);
    }
}

// How the body of one answer of a download is taken as it arrives: to the download's writer,
// kept (bounded), or dropped (a redirect's).
class Reception
{
public:
    Reception(QNetworkReply *reply, const HttpDownload &download)
        : m_reply(reply), m_download(download)
    {}

    // Takes what has arrived; decides at the first piece where the body goes.
    void take()
    {
        // Deciding waits for the first piece because the status and headers are known by then.
        if (m_mode == Mode::undecided)
            decide();
        // Stopping aborts the reply, which may finish the download before `stop` returns: once
        // stopped, nothing of the download is touched any more.
        while (!m_stopped && m_reply->bytesAvailable() > 0) {
            const QByteArray piece = m_reply->read(HttpDownload::pieceSize);
            if (m_mode == Mode::writing) {
                if (!m_download.write(piece))
                    stop(Stop::writer);
            } else if (m_mode == Mode::keeping) {
                // Only what still fits is added: with 10 bytes of room left, a piece of 50 adds
                // 10, and the bound is then reached.
                m_kept += piece.left(HttpDownload::maxKeptBody - m_kept.size());
                if (m_kept.size() >= HttpDownload::maxKeptBody)
                    stop(Stop::enough);
            }
        }
    }

    const QByteArray &kept() const { return m_kept; }
    bool stoppedByWriter() const { return m_stop == Stop::writer; }
    // The kept body reached its bound: the answer was cut there on purpose.
    bool keptEnough() const { return m_stop == Stop::enough; }

private:
    enum class Mode { undecided, writing, keeping, dropping };
    enum class Stop { none, writer, enough };

    void decide()
    {
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const HttpResponse head{status.toInt(), m_reply->rawHeaderPairs(), {}};
        // The same test as in redirection(): a redirect status without a Location is a final
        // answer, so its body is offered to the download like any other.
        if (isRedirect(head.statusCode) && head.header("Location"))
            m_mode = Mode::dropping;
        else
            m_mode = m_download.accept(head) ? Mode::writing : Mode::keeping;
    }

    void stop(Stop why)
    {
        // Both fields are set before abort(), which can wake downloadOn at once; that coroutine
        // reads the reason to tell a deliberate stop from a network error.
        m_stop = why;
        m_stopped = true;
        m_reply->abort();
    }

    QNetworkReply *m_reply;
    // Refers to the `download` held in downloadOn's frame, so it is valid only while that
    // coroutine runs.
    const HttpDownload &m_download;
    Mode m_mode = Mode::undecided;
    QByteArray m_kept;
    Stop m_stop = Stop::none;
    bool m_stopped = false;
};

// Works like sendOn, but the body goes through a Reception while it arrives instead of being read
// whole at the end. Each round has its own Reception, so nothing kept from one answer carries over
// to the next.
QCoro::Task<HttpResponse> downloadOn(std::shared_ptr<QtHttpConnection> connection,
                                     HttpRequest request, HttpDownload download)
{
    const QUrl origin = request.url;
    for (int redirects = 0;; ++redirects) {
        if (connection->closed)
            throw TransportFailure::closed();
        // Tested in each round, so a cancellation between two hops sends no further request.
        if (download.cancel.isCancelled())
            throw TransportFailure(QStringLiteral("Le téléchargement a été annulé."));

        QNetworkReply *reply = start(*connection->manager, request);
        // Qt reads no further ahead than this: the body waits in the socket until it is taken.
        reply->setReadBufferSize(HttpDownload::pieceSize);
        connection->inFlight.insert(reply);
        // Shared with the readyRead lambda, which lasts as long as the reply and so can outlive
        // this round.
        auto reception = std::make_shared<Reception>(reply, download);
        QObject::connect(reply, &QNetworkReply::readyRead, reply,
                         [reception] { reception->take(); });
        // Aborting finishes the reply, which ends the wait below. The QPointer becomes null once
        // the reply is deleted, so a late call does nothing.
        download.cancel.setStop([reply = QPointer(reply)] {
            if (reply)
                reply->abort();
        });
        co_await reply;
        download.cancel.setStop({});
        connection->inFlight.remove(reply);
        reply->deleteLater();

        if (connection->closed) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            throw TransportFailure::closed();
        }
        // The deliberate stops are tested before the reply's error: each one aborts the reply, and
        // the transport text would otherwise hide the real reason.
        if (download.cancel.isCancelled())
            throw TransportFailure(QStringLiteral("Le téléchargement a été annulé."));
        if (reception->stoppedByWriter())
            throw TransportFailure(QStringLiteral("Le téléchargement a été interrompu."));
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Stopping at the bound of the kept body also leaves a cancellation error on the reply,
        // but that answer is wanted, hence the exception.
        if (!status.isValid() || (isTransportError(reply->error()) && !reception->keptEnough()))
            throw TransportFailure(transportText(*reply));
        // Takes what is still buffered. An answer with an empty body may not have signalled
        // readyRead, and then this call is the one that offers its head to the download.
        reception->take();

        HttpResponse response{status.toInt(), reply->rawHeaderPairs(), reception->kept()};
        auto next = redirection(request, reply->url(), response, origin, redirects);
        if (!next)
            co_return response;
        request = std::move(*next);
    }
}

} // namespace

QCoro::Task<HttpResponse> QtHttpConnection::download(HttpRequest request, HttpDownload download)
{
    // shared_from_this() needs a connection already owned by a shared_ptr; the same holds for
    // send().
    return downloadOn(std::static_pointer_cast<QtHttpConnection>(shared_from_this()),
                      std::move(request), std::move(download));
}

QCoro::Task<HttpResponse> QtHttpConnection::send(HttpRequest request)
{
    return sendOn(std::static_pointer_cast<QtHttpConnection>(shared_from_this()),
                  std::move(request));
}

void QtHttpConnection::close()
{
    if (closed)
        return;
    closed = true;
    // Iterates over a copy because abort() can wake a coroutine at once, and that coroutine
    // removes its reply from `inFlight`. `closed` is set first so that it sees the closing when it
    // wakes.
    const auto replies = inFlight;
    for (QNetworkReply *reply : replies)
        reply->abort();
}

// C linkage keeps the exported name unmangled, so it can be looked up by name at run time. The
// caller owns the returned object and must put it in a shared_ptr before sending.
extern "C" Q_DECL_EXPORT HttpConnection *fiscadesk_open_http_connection()
{
    return new QtHttpConnection;
}
