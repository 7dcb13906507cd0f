/*
 * Joins fixed file names to the executable's folder without checking that the files exist, and
 * copies the arguments as UTF-8 byte arrays, whose data can later be passed on as C strings.
 */
#include "project_settings.h"

#include <QDir>

ProjectSettings buildProjectSettings(const QString &executableFolder, const QStringList &arguments)
{
    const QDir data(QDir(executableFolder).filePath(QStringLiteral("data")));
    ProjectSettings settings;
    settings.assetsFolder = data.filePath(QStringLiteral("bundle"));
    settings.icuDataFile = data.filePath(QStringLiteral("icudtl.dat"));
    settings.applicationModule = data.filePath(QStringLiteral("app.so"));
    settings.printingPlugin =
        QDir(executableFolder).filePath(QStringLiteral(FISCADESK_PRINTING_LIBRARY_NAME));
    // Element 0 is the program's path; a list of one element or none adds nothing.
    for (qsizetype i = 1; i < arguments.size(); ++i)
        settings.entryArguments << arguments[i].toUtf8();
    return settings;
}
