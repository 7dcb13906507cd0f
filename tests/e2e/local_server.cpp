#include "local_server.h"

#include <QDeadlineTimer>

LocalServer::LocalServer()
{
    m_process.start(QStringLiteral(FISCADESK_SERVER_PATH),
                    {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), m_data.path(),
                     QStringLiteral("--demo"), QStringLiteral("--demo-password"), QString::fromUtf8(demoPassword),
                     QStringLiteral("--insecure-fast-hashing-for-tests")});
    if (!m_process.waitForStarted(5000))
        return;
    QByteArray output;
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(100);
        output += m_process.readAllStandardOutput();
        for (const QByteArray &line : output.split('\n'))
            if (line.startsWith("Listening on ") && output.contains(line + '\n'))
                m_baseUrl = QString::fromUtf8(line.mid(int(qstrlen("Listening on "))).trimmed());
        if (!m_baseUrl.isEmpty())
            return;
    }
}

LocalServer::~LocalServer()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}
