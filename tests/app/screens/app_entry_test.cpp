// The module's entry: what a fresh start shows and what the application is made of.

#include "entry.h"
#include "main.h"
#include "scoped_environment.h"
#include "screens/login/login_screen.h"
#include "ui/navigator.h"
#include "widget_helpers.h"

#include <QComboBox>
#include <QLabel>
#include <gtest/gtest.h>

// With C linkage the symbol carries no parameter types, so the linker would not notice if this
// declaration and the definition drifted apart.
extern "C" QWidget *fiscadesk_create_view(const FiscadeskProject *project);

namespace {

TEST(AppEntry, AFreshStartShowsTheLoginScreenOnTheProductionServerOfTheSettings)
{
    // The environment, the strongest of the settings, gives the production server's address:
    // shown when usable, refused on the login screen when not.
    const struct
    {
        const char *environment;
        // An empty text here, or in `error`, means that the label must be hidden.
        QString address;
        QString error;
    } cases[] = {
        {"https://factures.exemple.bj", "Adresse utilisée : https://factures.exemple.bj", {}},
        {"http://192.168.1.10:8005",
         {},
         "L'adresse du serveur de production « http://192.168.1.10:8005 », donnée par la "
         "variable d'environnement FISCADESK_PRODUCTION_URL, est refusée : http:// n'est permis "
         "que vers cette machine (localhost, 127.0.0.1, ::1), pour que les mots de passe ne "
         "circulent jamais en clair sur le réseau ; utilisez https://."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.environment);
        // Must be set before the view is created. Being declared first, it also outlives the view
        // in each round.
        const ScopedEnvironmentVariable url("FISCADESK_PRODUCTION_URL", c.environment);
        const char *argv[] = {"--anything"};
        const FiscadeskProject project{"", "", "", 1, argv};
        // The caller owns the returned widget; the pointer deletes it before the next address is
        // tried.
        std::unique_ptr<QWidget> view(fiscadesk_create_view(&project));
        auto *root = qobject_cast<Navigator *>(view.get());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->windowTitle(), "e-MCF-QORA");
        ASSERT_EQ(root->depth(), 1);
        ASSERT_NE(qobject_cast<LoginScreen *>(root->top()), nullptr);
        EXPECT_EQ(findNamed<QComboBox>(root, "server-mode-selector")->currentText(), "Distant");
        auto *address = findNamed<QLabel>(root, "server-address");
        // The window is never shown, so isVisible() would be false for every label.
        // isVisibleTo(root) tells whether the label would appear if it were.
        EXPECT_EQ(address->isVisibleTo(root) ? address->text() : QString(), c.address);
        auto *error = findNamed<QLabel>(root, "login-error");
        EXPECT_EQ(error->isVisibleTo(root) ? error->text() : QString(), c.error);
    }
    EXPECT_EQ(QString::fromLatin1(localApiBaseUrl), "http://127.0.0.1:8005");
    // Without a project there is no view, and the caller gets null instead of a crash.
    EXPECT_EQ(fiscadesk_create_view(nullptr), nullptr);
}

TEST(AppEntry, DescriptionIsTheBrandThemeInLightOnlyWithUsEnglish)
{
    const AppDescription description = MyApp{}.build();
    EXPECT_EQ(description.title, "e-MCF-QORA");
    // The literal is read as 0xAARRGGBB, and this QColor constructor ignores the alpha byte, so
    // the comparison is with an opaque colour.
    EXPECT_EQ(description.colorScheme.primary, QColor(0xFF102B49));
    EXPECT_EQ(description.colorScheme.secondary, QColor(0xFF73DFC0));
    EXPECT_TRUE(description.lightThemeOnly);
    EXPECT_TRUE(description.useMaterial3);
    EXPECT_FALSE(description.debugBanner);
    EXPECT_EQ(description.supportedLocales,
              QList<QLocale>{QLocale(QLocale::English, QLocale::UnitedStates)});
    // A default-constructed QLocale reads the process-wide default, which must be US English once
    // the description has been built, whatever the machine's own language.
    EXPECT_EQ(QLocale().name(), "en_US");
}

} // namespace
