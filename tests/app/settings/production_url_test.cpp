// The production server's address as this machine's settings give it: the build's, the system's
// file, the user's file and the environment, the strongest winning, and every unusable value
// reported rather than replaced.

#include "scoped_environment.h"
#include "settings/production_url.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString builtIn = QStringLiteral("https://emcf.fiscadesk.example");
// A settings file that exists and cannot be read.
const QByteArray unreadable = QByteArrayLiteral("<a folder>");

struct Case
{
    const char *name;
    std::optional<QByteArray> systemFile; // its content; no file when absent
    std::optional<QByteArray> userFile;
    QString environment;
    QString builtIn;
    QString url;     // expected when usable
    QString problem; // expected part of the problem, "{system}" and "{user}" standing for paths
};

void place(const QString &path, const std::optional<QByteArray> &content)
{
    if (!content)
        return;
    if (*content == unreadable) {
        ASSERT_TRUE(QDir().mkpath(path));
        return;
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*content);
}

TEST(ProductionUrl, TheStrongestSourceWinsAndAnUnusableOneIsReported)
{
    const QByteArray systemA = "production_url = https://a.example\n";
    const QByteArray userB = "# mine\r\nproduction_url=https://b.example:8443/emcf\r\n";
    const Case cases[] = {
        {"nothing set", {}, {}, {}, builtIn, builtIn, {}},
        {"the system's file", systemA, {}, {}, builtIn, "https://a.example", {}},
        {"the user's file over the system's",
         systemA,
         userB,
         {},
         builtIn,
         "https://b.example:8443/emcf",
         {}},
        {"the environment over both files",
         systemA,
         userB,
         "https://c.example",
         builtIn,
         "https://c.example",
         {}},
        {"a file without the key leaves the weaker source",
         systemA,
         "# rien\n\n; ici\n",
         {},
         builtIn,
         "https://a.example",
         {}},
        {"a byte order mark",
         {},
         "\xEF\xBB\xBFproduction_url=https://d.example",
         {},
         builtIn,
         "https://d.example",
         {}},
        {"a good user value over a malformed system file",
         "n'importe quoi",
         userB,
         {},
         builtIn,
         "https://b.example:8443/emcf",
         {}},

        {"http to 127.0.0.1",
         {},
         {},
         "http://127.0.0.1:8005",
         builtIn,
         "http://127.0.0.1:8005",
         {}},
        {"http to 127.0.0.0/8",
         "production_url = http://127.42.0.1:9000/\n",
         {},
         {},
         builtIn,
         "http://127.42.0.1:9000/",
         {}},
        {"http to localhost",
         {},
         "production_url=http://LOCALHOST:8005",
         {},
         builtIn,
         "http://LOCALHOST:8005",
         {}},
        {"http to ::1", {}, {}, "http://[::1]:8005", builtIn, "http://[::1]:8005", {}},

        {"http across the network",
         systemA,
         "production_url = http://192.168.1.10:8005\n",
         {},
         builtIn,
         {},
         "L'adresse du serveur de production « http://192.168.1.10:8005 », donnée par le fichier "
         "{user}, est refusée : http:// n'est permis que vers cette machine (localhost, "
         "127.0.0.1, ::1), pour que les mots de passe ne circulent jamais en clair sur le "
         "réseau ; utilisez https://."},
        {"a name that begins like a loopback address",
         {},
         {},
         "http://127.0.0.1.example.com",
         builtIn,
         {},
         "http:// n'est permis que vers cette machine"},
        {"a name that begins with localhost",
         {},
         {},
         "http://localhost.example.com",
         builtIn,
         {},
         "http:// n'est permis que vers cette machine"},
        {"not a 127 address",
         {},
         {},
         "http://127.0.0.256",
         builtIn,
         {},
         "http:// n'est permis que vers cette machine"},
        {"http in the build's setting",
         {},
         {},
         {},
         "http://emcf.example",
         {},
         "« http://emcf.example », donnée par le réglage de compilation FISCADESK_PRODUCTION_URL, "
         "est refusée"},
        {"a bad user value is not replaced by the system's",
         systemA,
         "production_url = ftp://files.example",
         {},
         builtIn,
         {},
         "« ftp://files.example », donnée par le fichier {user}, est refusée : ce n'est pas une "
         "adresse https://."},
        {"garbage in the environment",
         {},
         {},
         "pas une adresse",
         builtIn,
         {},
         "« pas une adresse », donnée par la variable d'environnement FISCADESK_PRODUCTION_URL, "
         "est refusée : ce n'est pas une adresse https://."},
        {"no host", {}, {}, "https://", builtIn, {}, "ce n'est pas une adresse https://."},
        {"no value",
         {},
         "production_url =\n",
         {},
         builtIn,
         {},
         "L'adresse du serveur de production donnée par le fichier {user} est vide."},
        {"credentials in the address",
         {},
         {},
         "https://moi:secret@a.example",
         builtIn,
         {},
         "ni nom d'utilisateur ni mot de passe"},
        {"a query",
         {},
         "production_url=https://a.example/?x=1",
         {},
         builtIn,
         {},
         "ni « ? » ni « # »"},

        {"a line without a value",
         {},
         "production_url https://a.example\n",
         {},
         builtIn,
         {},
         "Le fichier de réglages {user}, ligne 1 : « production_url https://a.example » n'est "
         "pas de la forme « clé = valeur »."},
        {"an unknown key",
         {},
         "\n\nproductionurl = https://a.example",
         {},
         builtIn,
         {},
         "Le fichier de réglages {user}, ligne 3 : la clé « productionurl » est inconnue (clés "
         "lues : production_url)."},
        {"a key given twice",
         {},
         "production_url=https://a.example\nproduction_url=https://b",
         {},
         builtIn,
         {},
         "{user}, ligne 2 : la clé « production_url » est déjà donnée plus haut."},
        {"an unreadable file",
         unreadable,
         {},
         {},
         builtIn,
         {},
         "Le fichier de réglages {system} ne peut pas être lu."},
        {"a file too large",
         {},
         "#" + QByteArray(64 * 1024, 'x'),
         {},
         builtIn,
         {},
         "Le fichier de réglages {user} dépasse 64 Kio."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const ProductionUrlSources sources{
            c.builtIn, folder.filePath(QStringLiteral("system.conf")),
            folder.filePath(QStringLiteral("user.conf")), c.environment};
        place(sources.systemFile, c.systemFile);
        place(sources.userFile, c.userFile);

        const UrlSetting setting = readProductionUrl(sources);
        EXPECT_EQ(setting.value, c.url);
        QString problem = c.problem;
        problem.replace(QStringLiteral("{system}"), sources.systemFile)
            .replace(QStringLiteral("{user}"), sources.userFile);
        if (problem.isEmpty())
            EXPECT_EQ(setting.problem, std::nullopt);
        else
            EXPECT_TRUE(setting.problem && setting.problem->contains(problem))
                << setting.problem.value_or(QStringLiteral("(none)")).toStdString();
    }
}

TEST(ProductionUrl, ThisMachinesSourcesFollowTheUsersConfigurationFolderAndTheEnvironment)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const ScopedEnvironmentVariable configHome("XDG_CONFIG_HOME", config.path().toUtf8());
    {
        const ScopedEnvironmentVariable url("FISCADESK_PRODUCTION_URL", " https://env.example \n");
        const ProductionUrlSources sources = productionUrlSources();
        EXPECT_EQ(sources.systemFile, "/etc/fiscadesk/fiscadesk.conf");
        EXPECT_EQ(sources.userFile, config.filePath(QStringLiteral("fiscadesk/fiscadesk.conf")));
        EXPECT_EQ(sources.environment, "https://env.example");
        EXPECT_FALSE(sources.builtIn.isEmpty());
    }
    // Set but empty is as good as not set.
    const ScopedEnvironmentVariable url("FISCADESK_PRODUCTION_URL", "");
    EXPECT_EQ(productionUrlSources().environment, QString());
}

} // namespace
