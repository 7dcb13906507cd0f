/*
 * Turns the bytes arriving on each socket into complete requests, records them and pairs each with
 * the next scripted reply. The readyRead handler set up in accept drives this: takeRequest cuts
 * one request at a time from that connection's buffer, and the reply is then written, held back or
 * replaced by an abort. All connections draw on one reply queue, so replies follow the order in
 * which requests complete, whichever socket carries them. Sockets left waiting for an answer or
 * for more body are queued for answerHeld and sendMore, which later calls from the test serve
 * oldest first.
 */
#include "recording_server.h"

#include <QTcpSocket>
#include <QTest>

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    default: return "Status";
    }
}

// One complete request at the front of `buffer`, removed from it; nothing when incomplete.
std::optional<RecordingServer::Request> takeRequest(QByteArray &buffer)
{
    // The buffer stays untouched until the whole request is there, so the caller can simply try
    // again after the next read.
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return std::nullopt;
    RecordingServer::Request request;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes;
    // value() yields an empty array where a part is missing.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    if (const auto length = request.header("Content-Length"))
        contentLength = length->toLongLong();
    // With the blank line found at 40 and a Content-Length of 5, total is 49: a buffer of 46 bytes
    // waits, and one of 60 leaves 11 bytes for the next request. Without the header the request
    // ends at the blank line.
    const qsizetype total = headerEnd + 4 + contentLength;
    if (buffer.size() < total)
        return std::nullopt;
    request.body = buffer.mid(headerEnd + 4, contentLength);
    request.raw = buffer.left(total);
    buffer.remove(0, total);
    return request;
}

QByteArray serialise(const RecordingServer::Reply &reply)
{
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto &[name, value] : reply.headers)
        out += name + ": " + value + "\r\n";
    // A started reply of length 10 with "abc" as its first bytes announces 10 but sends 3, so the
    // client keeps waiting for the other 7.
    out += "Content-Length: " + QByteArray::number(reply.contentLength.value_or(reply.body.size()))
        + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    return out + reply.body;
}

} // namespace

RecordingServer::Reply RecordingServer::Reply::json(int status, const QByteArray &body,
                                                    const QByteArray &contentType)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    if (!contentType.isEmpty())
        reply.headers.append({"Content-Type", contentType});
    return reply;
}

RecordingServer::Reply RecordingServer::Reply::redirect(int status, const QByteArray &location)
{
    Reply reply;
    reply.status = status;
    reply.headers.append({"Location", location});
    return reply;
}

RecordingServer::Reply RecordingServer::Reply::held()
{
    Reply reply;
    reply.hold = true;
    return reply;
}

RecordingServer::Reply RecordingServer::Reply::dropped()
{
    Reply reply;
    reply.dropConnection = true;
    return reply;
}

RecordingServer::Reply RecordingServer::Reply::started(const QByteArray &type, qsizetype length,
                                                       const QByteArray &first)
{
    Reply reply = json(200, first, type);
    reply.contentLength = length;
    return reply;
}

int RecordingServer::Request::headerCount(const QByteArray &name) const
{
    int count = 0;
    for (const auto &header : headers)
        count += header.first.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return count;
}

RecordingServer::RecordingServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, &RecordingServer::accept);
    // Port 0 lets the system pick a free port, which port() and baseUrl() then report.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("RecordingServer: cannot listen on a loopback port");
}

RecordingServer::~RecordingServer() { m_server.close(); }

QString RecordingServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

bool RecordingServer::waitForRequests(int count, int timeoutMs) const
{
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

void RecordingServer::answerHeld(const Reply &reply)
{
    // Sockets that have closed or been deleted are discarded on the way, so the reply reaches the
    // oldest one still connected; when none is left, nothing is sent.
    while (!m_held.isEmpty()) {
        const QPointer<QTcpSocket> socket = m_held.takeFirst();
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(serialise(reply));
            return;
        }
    }
}

void RecordingServer::sendMore(const QByteArray &bytes)
{
    while (!m_started.isEmpty()) {
        // The socket stays at the front after a write, so repeated calls continue the same body;
        // it is removed only once found disconnected.
        const QPointer<QTcpSocket> &socket = m_started.first();
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(bytes);
            return;
        }
        m_started.removeFirst();
    }
}

void RecordingServer::dropConnections()
{
    // This finds the sockets because accept made them children of this object. Aborting only
    // schedules their deletion, so the pointers in the list stay valid during the loop.
    for (QTcpSocket *socket : findChildren<QTcpSocket *>())
        socket->abort();
}

void RecordingServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        ++m_connectionCount;
        socket->setParent(this);
        // Each connection has its own buffer, kept alive by the lambda, so partial requests from
        // different sockets never mix.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            // One read may bring part of a request or several at once, hence the loop.
            while (auto request = takeRequest(*buffer)) {
                // Recording comes before the reply is chosen, so held and dropped requests also
                // count for waitForRequests.
                m_requests.append(*request);
                Reply reply = m_replies.empty() ? Reply::json(200, "{}") : m_replies.front();
                if (!m_replies.empty())
                    m_replies.pop_front();
                if (reply.dropConnection) {
                    socket->abort();
                    return;
                }
                if (reply.hold) {
                    m_held.append(socket);
                } else {
                    socket->write(serialise(reply));
                    if (reply.contentLength)
                        m_started.append(socket);
                }
            }
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            ++m_closedConnectionCount;
            // Deletion is deferred because the socket is still emitting this signal; once it is
            // gone, the QPointers in the waiting queues become null.
            socket->deleteLater();
        });
    }
}
