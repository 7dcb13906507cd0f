#pragma once

#include "model/json.h"
#include "settings/url_setting.h"

#include <QString>
#include <optional>

// What a successful login hands on from screen to screen. It lives only in the screens that
// hold it; logging out drops it with them.
struct Session
{
    Json user;                    // the user record, null when the login answer had none
    QString apiBaseUrl;           // the server the login was sent to
    std::optional<QString> token; // the bearer token, absent when the answer had none
    UrlSetting remoteBaseUrl;     // the production server, or why its setting is unusable
    QString localBaseUrl;
    bool useLocalServer = false;
};
