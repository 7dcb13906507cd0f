#pragma once

#include <QString>

// Where the module's assets are ("assets/logo/logo_titre.webp" and so on). Set once by the
// module's entry from the host's project settings; empty in tests, where assets are missing.
void setAssetsFolder(const QString &folder);
// The full path of an asset, or an empty text when no assets folder is known.
QString assetPath(const QString &relativePath);
