/*
 * Keeps the assets folder in one function-local static, shared by the setter and the path lookup.
 */
#include "ui/assets.h"

#include <QDir>

namespace {
QString &assetsFolder()
{
    static QString folder;
    return folder;
}
} // namespace

void setAssetsFolder(const QString &folder) { assetsFolder() = folder; }

QString assetPath(const QString &relativePath)
{
    return assetsFolder().isEmpty() ? QString() : QDir(assetsFolder()).filePath(relativePath);
}
