// Logging in to a real local server and landing on the home screen.

#include "local_server.h"
#include "screens/home/invoice_type_selection_screen.h"
#include "screens/login/login_screen.h"
#include "screens/login/login_screen_state.h"
#include "ui/navigator.h"
#include "widget_helpers.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Both attempts go through one LoginScreen, so the test also shows that a refusal leaves the
// screen usable.
TEST(LoginFlow, DemoAccountIsRefusedWithAWrongPasswordThenLogsIn)
{
    LocalServer server;
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();

    Navigator root;
    root.resize(1280, 720);
    // The first address is under the reserved .example domain, so the login below can succeed only
    // through the second, the server started above.
    auto *login =
        new LoginScreen(QStringLiteral("https://emcf.fiscadesk.example"), server.baseUrl(), true);
    root.push(login);
    root.show();

    typeInto(login, "email-field", LocalServer::demoEmail);
    typeInto(login, "password-field", "wrong password");
    clickNamed(login, "login-button");
    // The answer arrives after the click has returned, hence the wait; checking at once would find
    // no message yet.
    ASSERT_TRUE(waitUntil([&] { return login->state()->errorMessage().has_value(); }, 15000));
    EXPECT_FALSE(login->state()->errorMessage()->isEmpty());
    EXPECT_EQ(root.top(), login);

    // The email is not typed again: the second attempt relies on the field having kept it.
    typeInto(login, "password-field", QString::fromUtf8(LocalServer::demoPassword));
    clickNamed(login, "login-button");
    // The streamed message is evaluated only if the wait fails, so `login` is not read once the
    // home screen is on top.
    ASSERT_TRUE(waitUntil(
        [&] { return qobject_cast<InvoiceTypeSelectionScreen *>(root.top()) != nullptr; }, 15000))
        << login->state()->errorMessage().value_or(QString()).toStdString();

    // The wait above has already proved the type with qobject_cast.
    auto *home = static_cast<InvoiceTypeSelectionScreen *>(root.top());
    EXPECT_TRUE(home->session().token.has_value());
    EXPECT_EQ(root.noticeText(), "Bienvenue, Utilisateur Démo (Entreprise Démo)");
    EXPECT_EQ(findNamed<QLabel>(home, "company-name")->text(), "Entreprise Démo");
    EXPECT_EQ(findNamed<QLabel>(home, "company-ifu")->text(), "IFU : 3201234567890");
    EXPECT_EQ(home->session().user["company"]["environment"], "test");
}

} // namespace
