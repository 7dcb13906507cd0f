/*
 * Starts the server in the constructor and keeps a failed start as text, so a caller checks
 * isRunning() before using the address. A demo login then goes through AuthService to that
 * address, and its answer becomes the Session that SignedInFlow stores for the test and
 * homeWindow() gives to its screen.
 */
#include "local_server.h"

#include "api/auth_service.h"
#include "await_task.h"
#include "screens/home/invoice_type_selection_screen.h"
#include "ui/navigator.h"

#include <stdexcept>

LocalServer::LocalServer(const std::vector<std::string> &extraArguments)
{
    std::vector<std::string> arguments = {"--demo", "--demo-password", demoPassword};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    try {
        m_server = std::make_unique<ServerLauncher>(m_data, arguments);
    } catch (const std::exception &error) {
        // The exception ends here and m_server stays null, which is what baseUrl() and errors()
        // test.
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

std::optional<Session> LocalServer::demoSession(std::string *why) const
{
    const Json login = awaitTask(AuthService(baseUrl()).login(QString::fromUtf8(demoEmail),
                                                              QString::fromUtf8(demoPassword)));
    // A success without a string token also counts as a failed login, because get<std::string>()
    // below would throw on it.
    if (login["status"] != "success" || !login["token"].is_string()) {
        if (why)
            *why = login.dump();
        return std::nullopt;
    }
    return Session{
        login["user"], baseUrl(), QString::fromStdString(login["token"].get<std::string>()),
        QString(),     baseUrl(), true};
}

void SignedInFlow::SetUp()
{
    // A fatal failure in SetUp makes GoogleTest skip the test body, so tests use `server` and
    // `session` unchecked.
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    std::string why;
    const std::optional<Session> demo = server.demoSession(&why);
    ASSERT_TRUE(demo) << why;
    session = *demo;
}

std::unique_ptr<Navigator> homeWindow(const Session &session)
{
    auto window = std::make_unique<Navigator>();
    window->resize(1280, 720);
    window->push(new InvoiceTypeSelectionScreen(session));
    window->show();
    return window;
}
