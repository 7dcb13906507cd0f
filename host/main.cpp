// fiscadesk: the portable host. Starts Qt, loads the application module from data/app.so,
// opens the 1280 x 720 window titled "fiscadesk" and runs until it is closed.

#include "font_warm_up.h"
#include "main_window.h"
#include "project_settings.h"
#include "session_bus.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    preventSessionBusAutolaunch();
    FontWarmUp fonts;
    // The desktop entry that the window belongs to (its icon and name in the desktop's docks).
    QGuiApplication::setDesktopFileName(QStringLiteral(FISCADESK_APP_ID));
    QApplication app(argc, argv);
    const ProjectSettings project =
        buildProjectSettings(QCoreApplication::applicationDirPath(), QCoreApplication::arguments());

    MainWindow window(project);
    fonts.wait();
    if (!window.createView()) {
        std::fputs("Failed to create view controller.\n", stderr);
        return 1;
    }
    window.open(QStringLiteral("fiscadesk"), QPoint(10, 10), QSize(1280, 720));
    return app.exec() == 0 ? 0 : 1;
}
