/*
 * Describes the application and builds its root view with the login screen, behind the C function
 * that the host calls. The assets folder is set first, then the theme is applied, and only then
 * are widgets made.
 */
#include "main.h"

#include "entry.h"
#include "screens/login/login_screen.h"
#include "settings/production_url.h"
#include "ui/assets.h"
#include "ui/navigator.h"

#include <QApplication>

UrlSetting productionApiBaseUrl() { return readProductionUrl(productionUrlSources()); }

AppDescription MyApp::build() const
{
    AppDescription description;
    description.title = QStringLiteral("e-MCF-QORA");
    description.colorScheme = colorScheme();
    description.supportedLocales = {QLocale(QLocale::English, QLocale::UnitedStates)};
    description.firstScreen = [](QWidget *parent) {
        return new LoginScreen(productionApiBaseUrl(), QString::fromLatin1(localApiBaseUrl), false,
                               parent);
    };
    return description;
}

QWidget *runApp(const MyApp &app)
{
    const AppDescription description = app.build();
    applyApplicationTheme(*qApp);
    auto *root = new Navigator;
    root->setWindowTitle(description.title);
    root->setAccessibleName(description.title);
    // The screen is made with `root` as its parent, so deleting the root view deletes it too.
    root->push(description.firstScreen(root));
    return root;
}

extern "C" Q_DECL_EXPORT QWidget *fiscadesk_create_view(const FiscadeskProject *project)
{
    // qApp is null until a QApplication exists, and no widget can be made before that.
    if (!project || !qApp)
        return nullptr;
    setAssetsFolder(QString::fromUtf8(project->assetsFolder ? project->assetsFolder : ""));
    // The command-line arguments are accepted and have no effect.
    try {
        return runApp(MyApp{});
    } catch (const std::exception &) {
        // A std::exception must not cross the C interface, so it becomes null.
        return nullptr;
    }
}
