#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Writes `bytes` to the file `path` whole or not at all: they go to a file beside it, which
// then replaces it. Nothing on success; otherwise why, in French, and no file is left behind.
std::optional<QString> writeFileWhole(const QString &path, const QByteArray &bytes);
