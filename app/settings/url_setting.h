#pragma once

#include <QString>
#include <optional>

// A server's base URL as a setting gives it, or why that setting cannot be used. A base URL
// given by the program itself converts to a usable one.
struct UrlSetting
{
    UrlSetting(QString url = {}) : value(std::move(url)) {}
    static UrlSetting unusable(QString why)
    {
        UrlSetting setting;
        setting.problem = std::move(why);
        return setting;
    }

    QString value;                  // empty when there is a problem
    std::optional<QString> problem; // in French, for the user
};
