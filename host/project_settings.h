#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What the application module is started with, all relative to the folder "data" beside the
// executable, and the native plugins that the host registers with it, beside the executable.
struct ProjectSettings
{
    QString assetsFolder;
    QString icuDataFile;
    QString applicationModule;
    QString printingPlugin;
    QList<QByteArray> entryArguments; // UTF-8, the program's path left out
};

ProjectSettings buildProjectSettings(const QString &executableFolder, const QStringList &arguments);
