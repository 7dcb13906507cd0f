#pragma once

#include "model/session.h"
#include "server_launcher.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// fiscadesk-server for the client's end-to-end tests, started by the shared launcher
// (tests/common): a fresh data folder with the demo account, on a free loopback port, for the
// life of the object.
class LocalServer
{
public:
    static constexpr const char *demoEmail = "demo@fiscadesk.example";
    static constexpr const char *demoPassword = "mot de passe de test";

    // `extraArguments`: more options of the server (its TLS certificate, say).
    explicit LocalServer(const std::vector<std::string> &extraArguments = {});

    bool isRunning() const { return m_server != nullptr; }
    QString baseUrl() const;
    // What the server wrote on standard error, or why it did not start.
    QString errors() const;
    // The session that logging in to the demo account hands on to the home screen (on this
    // server, "Local" selected); nothing when the login fails, and `why` says why.
    std::optional<Session> demoSession(std::string *why = nullptr) const;

private:
    DataFolder m_data;
    std::unique_ptr<ServerLauncher> m_server;
    QString m_startFailure;
};

class Navigator;

// A window of 1280 × 720 showing the home screen of `session`, as the login leaves it.
std::unique_ptr<Navigator> homeWindow(const Session &session);

// A test against its own local server, logged in to the demo account: `session` is what the
// login hands on to the home screen.
class SignedInFlow : public ::testing::Test
{
protected:
    void SetUp() override;

    LocalServer server;
    Session session;
};
