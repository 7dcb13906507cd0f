#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A fiscadesk-server process with a fresh data folder and the demo account, listening on a
// free loopback port for the life of the object.
class LocalServer
{
public:
    static constexpr const char *demoEmail = "demo@fiscadesk.example";
    static constexpr const char *demoPassword = "mot de passe de test";

    LocalServer();
    ~LocalServer();

    bool isRunning() const { return !m_baseUrl.isEmpty(); }
    QString baseUrl() const { return m_baseUrl; }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QTemporaryDir m_data;
    QProcess m_process;
    QString m_baseUrl;
};
