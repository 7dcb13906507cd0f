/*
 * Writes through QSaveFile, which replaces the target only in commit(), so a failed open or write
 * leaves an earlier file there untouched.
 */
#include "print/pdf_file.h"

#include <QSaveFile>

std::optional<QString> writeFileWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return std::nullopt;
    const QString reason = file.errorString();
    file.cancelWriting();
    return QStringLiteral("impossible d’écrire %1 (%2)").arg(path, reason);
}
