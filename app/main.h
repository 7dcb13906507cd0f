#pragma once

#include "settings/url_setting.h"
#include "ui/theme.h"

#include <QLocale>
#include <QString>
#include <functional>

class Screen;
class QWidget;

// The local invoicing server's base URL, on this machine.
inline constexpr char localApiBaseUrl[] = "http://127.0.0.1:8005";

// The hosted production server's base URL: the build's, unless this machine's settings give
// another (settings/production_url.h), or why the one they give cannot be used.
UrlSetting productionApiBaseUrl();

// What the application is made of; the same every time it is asked.
struct AppDescription
{
    QString title;
    ColorScheme colorScheme;
    bool useMaterial3 = true;
    bool lightThemeOnly = true;
    QList<QLocale> supportedLocales;
    bool debugBanner = false;
    // Makes the first screen as a child of `parent`, the root view: made inside the tree it
    // belongs to, its widgets are styled once.
    std::function<Screen *(QWidget *parent)> firstScreen;
};

class MyApp
{
public:
    AppDescription build() const;
};

// Runs the application: installs its theme and returns its root view showing the first
// screen. The module's entry calls it once.
QWidget *runApp(const MyApp &app);
