#pragma once

#include "model/session.h"
#include "settings/url_setting.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <optional>

class Screen;

enum class ServerMode { remote, local };

// The login screen's mutable state: the two inputs, the chosen server, the busy flag and the
// error of the last attempt. When the production server's setting is unusable, its problem is
// the error as long as that server is chosen, and no login is sent to it.
class LoginScreenState : public QObject
{
    Q_OBJECT

public:
    LoginScreenState(Screen *screen, UrlSetting remoteBaseUrl, QString localBaseUrl,
                     bool useLocalServer);

    const QString &email() const { return m_email; }
    const QString &password() const { return m_password; }
    void setEmail(const QString &email) { m_email = email; }
    void setPassword(const QString &password) { m_password = password; }

    bool loading() const { return m_loading; }
    ServerMode serverMode() const;
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    // The chosen server's base URL; empty when its setting is unusable.
    QString selectedBaseUrl() const;

    // Chooses the server (ignored while a login is in flight) and clears the error.
    void selectServer(ServerMode mode);
    // The "Se connecter" action.
    QCoro::Task<> handleLogin();

signals:
    void changed();
    void loggedIn(const Session &session, const QString &welcome);

private:
    void fail(const QString &message);
    std::optional<QString> settingProblem() const;

    QPointer<Screen> m_screen;
    const UrlSetting m_remoteBaseUrl;
    const QString m_localBaseUrl;
    const bool m_useLocalServer;
    QString m_email;
    QString m_password;
    bool m_loading = false;
    mutable std::optional<ServerMode> m_serverMode;
    std::optional<QString> m_errorMessage;
};
