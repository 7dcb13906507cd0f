#pragma once

#include "api/wire.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <deque>
#include <optional>

class QTcpSocket;

// A loopback HTTP/1.1 server inside the test process, driven by the test's event loop. It
// records every request as it arrived and answers with the scripted replies in order
// (200 with "{}" when none is left).
class RecordingServer : public QObject
{
public:
    struct Reply
    {
        int status = 200;
        HttpHeaders headers;
        QByteArray body;
        bool hold = false;           // keep the connection open without answering
        bool dropConnection = false; // close the connection without answering
        // The length announced when `body` is only the start of the answer's body: the rest is
        // sent by `sendMore`.
        std::optional<qsizetype> contentLength;

        static Reply json(int status, const QByteArray &body,
                          const QByteArray &contentType = "application/json");
        static Reply redirect(int status, const QByteArray &location);
        static Reply held();
        static Reply dropped();
        // 200 with `type`, announcing `length` bytes and sending the first ones only.
        static Reply started(const QByteArray &type, qsizetype length, const QByteArray &first);
    };

    struct Request
    {
        QByteArray raw;
        QByteArray method;
        QByteArray target;   // path and query as sent
        HttpHeaders headers; // in the order sent, names as sent
        QByteArray body;

        std::optional<QByteArray> header(const QByteArray &name) const
        {
            return headerValue(headers, name);
        }
        int headerCount(const QByteArray &name) const;
    };

    RecordingServer();
    ~RecordingServer() override;

    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const;

    void enqueue(Reply reply) { m_replies.push_back(std::move(reply)); }
    // Forgets the scripted replies not used yet.
    void clearReplies() { m_replies.clear(); }
    const QList<Request> &requests() const { return m_requests; }
    // Waits on the event loop until `count` requests have arrived (bounded).
    bool waitForRequests(int count, int timeoutMs = 5000) const;
    int connectionCount() const { return m_connectionCount; }
    // Connections that the client (or `dropConnections`) has closed so far.
    int closedConnectionCount() const { return m_closedConnectionCount; }
    // Answers the oldest request that a held reply left waiting.
    void answerHeld(const Reply &reply);
    // Sends more of the body of the oldest answer that a started reply left open.
    void sendMore(const QByteArray &bytes);
    // Breaks every open connection, answered or not.
    void dropConnections();

private:
    void accept();

    QTcpServer m_server;
    std::deque<Reply> m_replies;
    QList<Request> m_requests;
    int m_connectionCount = 0;
    int m_closedConnectionCount = 0;
    QList<QPointer<QTcpSocket>> m_held;
    QList<QPointer<QTcpSocket>> m_started;
};
