/*
 * Reads a small "key = value" file strictly: the first line that breaks a rule ends the reading,
 * and the result then carries a problem and no values. Callers must therefore look at `problem`
 * before concluding that a key is absent. Messages quote the faulty text through `quotedSetting`,
 * which keeps a very long line from filling them.
 */
#include "settings/settings_file.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr qsizetype quotedSettingLength = 120;

SettingsFile refused(const QString &path, const QString &why)
{
    SettingsFile file;
    // `why` brings its own separator, a space or ", ligne N : ", since nothing is put between the
    // two parts.
    file.problem = QStringLiteral("Le fichier de réglages %1%2").arg(path, why);
    return file;
}

} // namespace

SettingsFile readSettingsFile(const QString &path, const QStringList &knownKeys)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    QFile source(path);
    if (info.isDir() || !source.open(QIODevice::ReadOnly))
        return refused(path, QStringLiteral(" ne peut pas être lu."));
    // One byte past the limit is read, not the size announced: a file that grows meanwhile, or
    // one whose size the system does not know, is bounded all the same.
    const QByteArray bytes = source.read(settingsFileMaximumSize + 1);
    // The limit is 65536 bytes: a file of exactly that size is accepted, and the 65537th byte is
    // what reveals a larger one.
    if (bytes.size() > settingsFileMaximumSize)
        return refused(path,
                       QStringLiteral(" dépasse %1 Kio.").arg(settingsFileMaximumSize / 1024));

    SettingsFile file;
    QString text = QString::fromUtf8(bytes);
    // A leading byte order mark would otherwise become part of the first key and make it unknown.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype index = 0; index < lines.size(); ++index) {
        // Trimming also removes the carriage return that Windows line endings leave.
        const QString line = lines[index].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))
            || line.startsWith(QLatin1Char(';')))
            continue;
        const QString where = QStringLiteral(", ligne %1 : ").arg(index + 1);
        // Only the first "=" separates: "a = b=c" gives key "a" and value "b=c".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            return refused(path,
                           where
                               + QStringLiteral("%1 n'est pas de la forme « clé = valeur ».")
                                     .arg(quotedSetting(line)));
        const QString key = line.left(equals).trimmed();
        if (!knownKeys.contains(key))
            return refused(
                path,
                where
                    + QStringLiteral("la clé %1 est inconnue (clés lues : %2).")
                          .arg(quotedSetting(key), knownKeys.join(QStringLiteral(", "))));
        if (file.values.contains(key))
            return refused(path,
                           where
                               + QStringLiteral("la clé %1 est déjà donnée plus haut.")
                                     .arg(quotedSetting(key)));
        // An empty value is stored too, which lets callers tell "key =" from a missing key.
        file.values.insert(key, line.mid(equals + 1).trimmed());
    }
    return file;
}

QString quotedSetting(const QString &text)
{
    // The length is in UTF-16 code units; a text of exactly 120 is quoted whole, without the
    // ellipsis.
    if (text.size() <= quotedSettingLength)
        return QStringLiteral("« %1 »").arg(text);
    return QStringLiteral("« %1… »").arg(text.left(quotedSettingLength));
}
