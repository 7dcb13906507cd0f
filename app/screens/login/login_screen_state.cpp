/*
 * Runs the login attempt: it checks the input, awaits the server's answer and reports the outcome
 * through signals. Fields are updated first and changed() is emitted afterwards, so a listener
 * that re-reads the getters sees a consistent state.
 */
#include "screens/login/login_screen_state.h"

#include "api/auth_service.h"
#include "api/failures.h"
#include "model/user_record.h"
#include "ui/screen.h"

namespace {

// "Bienvenue, <name> (<company>)", leaving out what the user record lacks.
QString welcomeNotice(const Json &user)
{
    // Trimming makes a blank value count as missing. Name "A" and company "B" give "Bienvenue, A
    // (B)"; without a name the text is "Bienvenue (B)".
    const QString name = userRecord::fullName(user).trimmed();
    const QString company = userRecord::companyText(user, "name").trimmed();
    QString text = QStringLiteral("Bienvenue");
    if (!name.isEmpty())
        text += QStringLiteral(", ") + name;
    if (!company.isEmpty())
        text += QStringLiteral(" (") + company + QLatin1Char(')');
    return text;
}

} // namespace

// settingProblem() already reads the server fields and m_serverMode here, which works because
// m_errorMessage is declared after them and members are initialised in declaration order.
LoginScreenState::LoginScreenState(Screen *screen, UrlSetting remoteBaseUrl, QString localBaseUrl,
                                   bool useLocalServer)
    : QObject(screen), m_screen(screen), m_remoteBaseUrl(std::move(remoteBaseUrl)),
      m_localBaseUrl(std::move(localBaseUrl)), m_useLocalServer(useLocalServer),
      m_errorMessage(settingProblem())
{}

ServerMode LoginScreenState::serverMode() const
{
    if (!m_serverMode)
        m_serverMode = m_useLocalServer ? ServerMode::local : ServerMode::remote;
    return *m_serverMode;
}

QString LoginScreenState::selectedBaseUrl() const
{
    return serverMode() == ServerMode::local ? m_localBaseUrl : m_remoteBaseUrl.value;
}

std::optional<QString> LoginScreenState::settingProblem() const
{
    return serverMode() == ServerMode::remote ? m_remoteBaseUrl.problem : std::nullopt;
}

void LoginScreenState::selectServer(ServerMode mode)
{
    if (m_loading)
        return;
    m_serverMode = mode;
    // Going back to a remote server with an unusable setting brings its problem back.
    m_errorMessage = settingProblem();
    emit changed();
}

QCoro::Task<> LoginScreenState::handleLogin()
{
    if (const std::optional<QString> problem = settingProblem()) {
        fail(*problem);
        co_return;
    }
    const QString email = m_email.trimmed();
    const QString password = m_password.trimmed();
    if (email.isEmpty() || password.isEmpty()) {
        fail(QStringLiteral("Veuillez renseigner votre email et votre mot de passe."));
        co_return;
    }

    m_loading = true;
    m_errorMessage.reset();
    emit changed();

    // Everything needed after the wait is copied now, since the fields can change while the
    // coroutine is suspended.
    const QString baseUrl = selectedBaseUrl();
    const bool useLocalServer = serverMode() == ServerMode::local;
    const QPointer<LoginScreenState> self(this);
    Json result;
    std::optional<QString> failure;
    try {
        result = co_await AuthService(baseUrl).login(email, password);
    } catch (const std::exception &error) {
        // The failure is only noted here, because members must not be touched before the check
        // below.
        failure = failureText(error);
    }
    // The wait may outlive this object. self is tested first because m_screen is itself a member.
    if (!self || !stillShown(m_screen))
        co_return;

    // Cleared before fail() emits changed(), so the redraw enables the button again.
    m_loading = false;
    if (failure) {
        fail(QStringLiteral("Échec de la connexion : ") + *failure);
        co_return;
    }
    if (jsonString(result, "status") != QStringLiteral("success")) {
        fail(jsonString(result, "message").value_or(QString()));
        co_return;
    }
    // Ends the busy display before loggedIn, whose listener may replace the screen.
    emit changed();

    const Json &user = jsonMember(result, "user");
    Session session{user,           baseUrl,       jsonString(result, "token"), m_remoteBaseUrl,
                    m_localBaseUrl, useLocalServer};
    emit loggedIn(session, welcomeNotice(user));
}

void LoginScreenState::fail(const QString &message)
{
    m_errorMessage = message;
    emit changed();
}
