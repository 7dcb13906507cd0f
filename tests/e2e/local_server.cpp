#include "local_server.h"

#include <stdexcept>

LocalServer::LocalServer()
{
    try {
        m_server = std::make_unique<ServerLauncher>(
            m_data, std::vector<std::string>{"--demo", "--demo-password", demoPassword});
    } catch (const std::exception &error) {
        m_startFailure = QString::fromUtf8(error.what());
    }
}

QString LocalServer::baseUrl() const
{
    return m_server ? QString::fromStdString(m_server->baseUrl()) : QString();
}

QString LocalServer::errors() const
{
    return m_server ? QString::fromStdString(m_server->log()) : m_startFailure;
}
