#pragma once

#include "settings/url_setting.h"

// The places that may give the hosted production server's base URL, from the weakest to the
// strongest: the build's setting, the system's settings file, the user's, the environment.
struct ProductionUrlSources
{
    QString builtIn;
    QString systemFile;  // no file when empty
    QString userFile;    // no file when empty
    QString environment; // not set when empty
};

inline constexpr char productionUrlKey[] = "production_url";
inline constexpr char productionUrlVariable[] = "FISCADESK_PRODUCTION_URL";

// This machine's sources: /etc/fiscadesk/fiscadesk.conf, fiscadesk/fiscadesk.conf in the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config), and FISCADESK_PRODUCTION_URL.
ProductionUrlSources productionUrlSources();

// The URL that the strongest source giving one gives, once checked. An unusable value, or a
// settings file that cannot be read, is the setting's problem: it is never passed over for what
// a weaker source gives.
UrlSetting readProductionUrl(const ProductionUrlSources &sources);

// Why `url` cannot be a server's base URL, or nothing when it can: it must be https:// with a
// host, and no user, query or fragment; http:// is allowed to this machine only (localhost,
// 127.0.0.0/8, ::1), so that passwords never cross a network in clear.
std::optional<QString> baseUrlProblem(const QString &url);
