#pragma once

#include "server_launcher.h"

#include <QString>
#include <memory>

// fiscadesk-server for the client's end-to-end tests, started by the shared launcher
// (tests/common): a fresh data folder with the demo account, on a free loopback port, for the
// life of the object.
class LocalServer
{
public:
    static constexpr const char *demoEmail = "demo@fiscadesk.example";
    static constexpr const char *demoPassword = "mot de passe de test";

    LocalServer();

    bool isRunning() const { return m_server != nullptr; }
    QString baseUrl() const;
    // What the server wrote on standard error, or why it did not start.
    QString errors() const;

private:
    DataFolder m_data;
    std::unique_ptr<ServerLauncher> m_server;
    QString m_startFailure;
};
