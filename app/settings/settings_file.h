#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// What a settings file holds: "key = value" lines, with blank lines and comments ("#" or ";"
// first) between them. Files are small; a larger one is refused rather than read.
struct SettingsFile
{
    QHash<QString, QString> values; // trimmed values by key
    std::optional<QString> problem; // in French: unreadable, too large or malformed
};

inline constexpr qint64 settingsFileMaximumSize = 64 * 1024;

// Reads the settings file at `path`, which may hold only the keys `knownKeys`, each once. A
// missing file holds nothing, and is no problem; anything that keeps a file from being read
// whole is.
SettingsFile readSettingsFile(const QString &path, const QStringList &knownKeys);

// A setting's text as a message quotes it: between « », cut after 120 characters.
QString quotedSetting(const QString &text);
