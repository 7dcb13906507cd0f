/*
 * Chooses the production server's base URL among four sources and checks the one chosen. The
 * sources are visited from weakest to strongest, each one that gives something replacing what was
 * held, whether value or problem. Only the survivor is examined, so a mistake in a weaker source
 * does not matter once a stronger one speaks. The outcome is either a usable setting or a message
 * naming the source to correct.
 */
#include "settings/production_url.h"

#include "settings/settings_file.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace {

bool isLoopbackHost(const QString &host)
{
    // `QUrl::host()` gives an IPv6 address without its brackets, hence "::1".
    if (host == QLatin1String("localhost") || host == QLatin1String("::1"))
        return true;
    static const QRegularExpression ipv4(
        QStringLiteral(R"(^127\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})$)"));
    const QRegularExpressionMatch match = ipv4.match(host);
    if (!match.hasMatch())
        return false;
    for (int part = 1; part <= 3; ++part) {
        if (match.captured(part).toInt() > 255)
            return false;
    }
    return true;
}

// A value and what gave it, or the problem of the source that was to give it.
struct GivenUrl
{
    QString value;
    QString source;
    std::optional<QString> problem;
};

} // namespace

ProductionUrlSources productionUrlSources()
{
    ProductionUrlSources sources;
    sources.builtIn = QStringLiteral(FISCADESK_PRODUCTION_URL);
    sources.systemFile = QStringLiteral("/etc/fiscadesk/fiscadesk.conf");
    const QString configFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Without a configuration folder `userFile` stays empty, and the reader skips it.
    if (!configFolder.isEmpty())
        sources.userFile = configFolder + QStringLiteral("/fiscadesk/fiscadesk.conf");
    sources.environment = qEnvironmentVariable(productionUrlVariable).trimmed();
    return sources;
}

UrlSetting readProductionUrl(const ProductionUrlSources &sources)
{
    GivenUrl given{
        sources.builtIn,
        QStringLiteral("le réglage de compilation %1").arg(QLatin1String(productionUrlVariable)),
        std::nullopt};
    const QString key = QLatin1String(productionUrlKey);
    // The order matters: the user's file comes second so that it overrides the system's. A
    // readable user file that has the key also replaces a problem left by the system file; one
    // without the key leaves everything as it was.
    for (const QString &path : {sources.systemFile, sources.userFile}) {
        if (path.isEmpty())
            continue;
        const SettingsFile file = readSettingsFile(path, {key});
        if (file.problem)
            given = {QString(), path, file.problem};
        else if (file.values.contains(key))
            given = {file.values.value(key), QStringLiteral("le fichier ") + path, std::nullopt};
    }
    // A variable holding only spaces was trimmed to nothing, so it counts as not set.
    if (!sources.environment.isEmpty())
        given = {sources.environment,
                 QStringLiteral("la variable d'environnement %1")
                     .arg(QLatin1String(productionUrlVariable)),
                 std::nullopt};

    if (given.problem)
        return UrlSetting::unusable(*given.problem);
    // A line "production_url =" does give a value, the empty one: it is reported here instead of
    // falling back on a weaker source.
    if (given.value.isEmpty())
        return UrlSetting::unusable(
            QStringLiteral("L'adresse du serveur de production donnée par %1 est vide.")
                .arg(given.source));
    if (const std::optional<QString> problem = baseUrlProblem(given.value))
        return UrlSetting::unusable(
            QStringLiteral("L'adresse du serveur de production %1, donnée par %2, est refusée : %3")
                .arg(quotedSetting(given.value), given.source, *problem));
    return UrlSetting(given.value);
}

std::optional<QString> baseUrlProblem(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme();
    if (!parsed.isValid() || parsed.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return QStringLiteral("ce n'est pas une adresse https://.");
    if (!parsed.userInfo().isEmpty())
        return QStringLiteral("elle ne doit contenir ni nom d'utilisateur ni mot de passe.");
    // A bare "?" or "#" with nothing after it is enough to be refused.
    if (parsed.hasQuery() || parsed.hasFragment())
        return QStringLiteral("elle ne doit contenir ni « ? » ni « # ».");
    if (scheme == QLatin1String("http") && !isLoopbackHost(parsed.host()))
        return QStringLiteral(
            "http:// n'est permis que vers cette machine (localhost, 127.0.0.1, ::1), pour que les "
            "mots de passe ne circulent jamais en clair sur le réseau ; utilisez https://.");
    return std::nullopt;
}
