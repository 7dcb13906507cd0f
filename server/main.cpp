// fiscadesk-server: the local invoicing server and its administrative subcommands.

#include "accounts/account_admin.h"
#include "accounts/demo_password_file.h"
#include "api/routes.h"
#include "api/server_context.h"
#include "authority/authority_directory.h"
#include "authority/simulator.h"
#include "authority/simulator_service.h"
#include "core/local_dates.h"
#include "http/authentication.h"
#include "http/http_server.h"
#include "http/router.h"
#include "invoicing/invoice_workflow.h"
#include "security/login_throttle.h"
#include "security/password_hasher.h"
#include "security/secret_box.h"
#include "security/shared_login_throttle.h"
#include "store/accounts.h"
#include "store/backup.h"
#include "store/copy_store.h"
#include "store/database.h"
#include "store/open_store.h"
#include "store/scheduled_backups.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <malloc.h>
#include <map>
#include <optional>
#include <pthread.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Printed as it stands by run. The parser does not read it, so an option added to parseArguments
// has to be described here by hand.
constexpr const char *helpText = R"(Usage:
  fiscadesk-server [--host 127.0.0.1] [--port 8005] [--data DIR] [--demo]
                   [--demo-password PASSWORD] [--token-ttl SECONDS] [--sync full|normal]
                   [--time-zone ZONE] [--tls-cert FILE --tls-key FILE] [--allow-plain-http]
                   [--backup-dir DIR [--backup-every HOURS] [--backup-keep N]]
      Serves the invoicing API. Prints "Listening on http://HOST:PORT" (https:// with TLS) on
      standard output once it accepts connections; logs one line per request on standard error.
      --host              address to bind (default 127.0.0.1, the loopback address)
      --port              port to bind (default 8005; 0 picks a free port)
      --tls-cert, --tls-key
                          serve HTTPS (TLS 1.2 and later) with this certificate chain and its
                          private key, PEM files (the key without a pass phrase)
      --allow-plain-http  serve plain HTTP on an address other than the loopback one, where
                          passwords and tokens cross the network in clear (refused without it);
                          only behind something that encrypts instead, such as a TLS proxy
      --backup-dir        a backup of the data every --backup-every hours (default 24; decimals
                          allowed) into this folder, keeping the --backup-keep newest (default 7)
      --data              data folder (default $XDG_DATA_HOME/fiscadesk-server, else
                          ~/.local/share/fiscadesk-server)
      --database          postgresql://... (or postgres://...): keep the data in that
                          PostgreSQL database, which several server processes may share,
                          instead of the data folder's SQLite file; the password comes from
                          PGPASSWORD, ~/.pgpass or PGPASSFILE, never from the command line.
                          Every subcommand takes it too
      --secrets-key       the key file that seals the authority tokens (owner-only; made on
                          first use); required with --database, the same file for every
                          process (default: secrets.key in the data folder)
      --demo              creates, on first start, the company "Entreprise Démo"
                          (IFU 3201234567890, environment "test") and the user
                          demo@fiscadesk.example, and prints the e-mail and the password at
                          every start (the demo password is kept in DIR/demo-password)
      --demo-password     the demo user's password instead of a generated one
      --token-ttl         lifetime of a login session in seconds (default 43200, 12 hours;
                          at most 315360000, ten years)
      --sync              full (default): every write is synced to the disk before its answer
                          leaves, so a power cut loses nothing acknowledged; normal: faster
                          bulk writes, but a power cut may lose the last acknowledged writes
      --time-zone         the IANA time zone of the dates that searches and reports take,
                          such as Africa/Porto-Novo (default: the machine's)
      --authority-timeout-ms
                          the longest one call of the e-MCF relay may take, from the
                          connection to the end of the authority's answer (default 15000);
                          past it the outcome is "uncertain", never a guess
      --settle-interval   seconds between two background checks of uncertain confirmations
                          and cancellations (default 60)
      --pending-ttl       seconds the built-in simulator keeps a submission pending (default 300)
      --authority-seed    seed of the simulator's random identifiers, for repeatable runs
      --insecure-fast-hashing-for-tests
                          hashes new passwords with a trivial argon2id cost; for automated
                          tests only, never for real accounts

  fiscadesk-server add-company --name NAME --ifu IFU [--environment test] [--data DIR]
      Adds a company. IFU: 13 digits. Environment: "test" uses the built-in authority simulator.

  fiscadesk-server add-user --email EMAIL --full-name NAME --company IFU [--data DIR]
      Adds a user to the company with that IFU. The password is read from standard input
      (asked for twice, without echo, on a terminal).

  fiscadesk-server set-password --email EMAIL [--data DIR]
      Sets a user's password again, read from standard input as for add-user, and ends that
      user's open sessions. For the demo user, DIR/demo-password follows the change.

  fiscadesk-server set-authority --company IFU --url URL [--data DIR]
      Sends the company's invoices to the authority's e-MCF API at URL (used when the company's
      environment is not "test"). URL: https://..., or http:// to this machine only. The company's access token is read from standard input and
      stored sealed; it is never logged nor returned.

  fiscadesk-server backup --to FILE [--data DIR]
      Writes a copy of the data to FILE, checked and synced before it takes that name; while the
      server serves, too. The key that seals the authority tokens (DIR/secrets.key) is not in it.

  fiscadesk-server restore --from FILE [--force] [--data DIR]
      Puts a backup in place of the data, once the server is stopped. A folder that holds data is
      replaced only with --force; its old data is then kept beside it under a dated name.

  fiscadesk-server copy-store --from DIR --to postgresql://...
      Copies every table of the data folder DIR into an empty PostgreSQL database, keeping the
      ids, then checks the row counts and a checksum of every table on both sides. Refused,
      with nothing written, when the database holds data or while a server or a command has
      DIR open: stop the server on DIR first.

  fiscadesk-server authority-sim [--host 127.0.0.1] [--port 8006] [--data DIR]
                   [--pending-ttl SECONDS] [--authority-seed N]
                   [--tls-cert FILE --tls-key FILE] [--allow-plain-http]
      Serves the authority simulator over the e-MCF HTTP API, for testing the relay. Prints
      "Listening on http://HOST:PORT" like the server.

  fiscadesk-server --help
      Shows this text.
)";

// 3650 days of 86,400 seconds each. It is the upper limit of both --token-ttl and --pending-ttl.
constexpr long secondsInTenYears = 315'360'000;

// The command line after parsing. Names are kept without their leading dashes, and an option is
// stored either in values or in flags, according to which set of parseArguments lists it. When a
// valued option is repeated, the last value replaces the earlier one.
struct Arguments
{
    std::string command; // empty: serve
    std::map<std::string, std::string> values;
    std::set<std::string> flags;

    // An absent option gives nullopt, while "--name=" gives an empty string, so a caller that
    // cares about the difference must test for it.
    std::optional<std::string> value(const std::string &name) const
    {
        const auto found = values.find(name);
        if (found == values.end())
            return std::nullopt;
        return found->second;
    }
    // Only absence is refused here: an empty value passes and is left to the code that uses it.
    std::string required(const std::string &name) const
    {
        auto found = value(name);
        if (!found)
            throw AdminError("--" + name + " manque");
        return *found;
    }
};

// Checks the form of the command line and the option names, not whether an option belongs to the
// command given or has a sensible value. Those checks come later, in the function that reads each
// option.
Arguments parseArguments(int argc, char **argv)
{
    static const std::set<std::string> valuedOptions = {"host",
                                                        "port",
                                                        "data",
                                                        "demo-password",
                                                        "token-ttl",
                                                        "name",
                                                        "ifu",
                                                        "environment",
                                                        "email",
                                                        "full-name",
                                                        "company",
                                                        "url",
                                                        "authority-timeout-ms",
                                                        "settle-interval",
                                                        "pending-ttl",
                                                        "authority-seed",
                                                        "sync",
                                                        "time-zone",
                                                        "tls-cert",
                                                        "tls-key",
                                                        "to",
                                                        "from",
                                                        "backup-dir",
                                                        "backup-every",
                                                        "backup-keep",
                                                        "database",
                                                        "secrets-key"};
    static const std::set<std::string> flagOptions = {
        "demo", "help", "insecure-fast-hashing-for-tests", "allow-plain-http", "force"};
    Arguments arguments;
    int i = 1;
    // Only the first word can be the command. "backup --to x" stores "backup" and starts the loop
    // at 2; "--port 0" leaves the command empty, which means serve, and starts it at 1. A bare
    // word further on is refused.
    if (argc > 1 && argv[1][0] != '-')
        arguments.command = argv[i++];
    for (; i < argc; ++i) {
        std::string word = argv[i];
        // With a start position of 0, rfind can match only at the beginning, so this asks whether
        // the word starts with "--".
        if (word.rfind("--", 0) != 0)
            throw AdminError("argument inattendu : " + word);
        std::string name = word.substr(2);
        std::optional<std::string> inlineValue;
        if (const auto equals = name.find('='); equals != std::string::npos) {
            inlineValue = name.substr(equals + 1);
            name = name.substr(0, equals);
        }
        // A flag takes no value: "--demo=1" fails this test, is not a valued option either, and
        // ends as an unknown option instead of being taken for "--demo".
        if (flagOptions.count(name) && !inlineValue) {
            arguments.flags.insert(name);
        } else if (valuedOptions.count(name)) {
            if (inlineValue) {
                arguments.values[name] = *inlineValue;
            } else if (i + 1 < argc) {
                // The next word is consumed whatever it looks like, so a value may begin with a
                // dash. The increment keeps the loop from reading it again as an option.
                arguments.values[name] = argv[++i];
            } else {
                throw AdminError("--" + name + " attend une valeur");
            }
        } else {
            throw AdminError("option inconnue : --" + name);
        }
    }
    return arguments;
}

// Port 0 is allowed and leaves the choice of a free port to the system. No errno test is needed:
// on overflow strtol gives the largest or smallest long, and the range check refuses both.
int parsePort(const std::string &text)
{
    char *end = nullptr;
    const long port = std::strtol(text.c_str(), &end, 10);
    // The end pointer must have reached the terminating zero, so "80x" is refused. The empty text
    // needs its own test because it meets that condition without holding a digit.
    if (text.empty() || *end != '\0' || port < 0 || port > 65535)
        throw AdminError("--port doit être un nombre de 0 à 65535");
    return static_cast<int>(port);
}

// The option's value, a whole number from 1 to `largest`; `fallback` when it is absent.
long positiveNumber(const Arguments &arguments, const std::string &name, long fallback,
                    long largest)
{
    const auto text = arguments.value(name);
    if (!text)
        return fallback;
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an ERANGE left by an
    // earlier call would make a valid number look out of range.
    errno = 0;
    const long value = std::strtol(text->c_str(), &end, 10);
    if (text->empty() || *end != '\0' || errno == ERANGE || value <= 0 || value > largest)
        throw AdminError("--" + name + " doit être un nombre entier de 1 à "
                         + std::to_string(largest));
    return value;
}

// The choice is full unless normal is asked for by name; another word is refused, so a misspelling
// cannot quietly weaken what a power cut leaves on the disk. openDatabase calls this for
// PostgreSQL as well, so a wrong word fails there too.
SyncMode syncMode(const Arguments &arguments)
{
    const auto text = arguments.value("sync").value_or("full");
    if (text == "full")
        return SyncMode::full;
    if (text == "normal")
        return SyncMode::normal;
    throw AdminError("--sync doit valoir full ou normal");
}

// Tries --data, then XDG_DATA_HOME, then HOME. A relative XDG_DATA_HOME is passed over, so that
// the folder does not depend on where the program was started. Calling this creates the folder if
// it is missing, so a caller that must leave the disk untouched has to do its checks first.
std::filesystem::path dataFolder(const Arguments &arguments)
{
    std::filesystem::path folder;
    if (auto given = arguments.value("data")) {
        folder = *given;
    } else if (const char *xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        folder = std::filesystem::path(xdg) / "fiscadesk-server";
    } else if (const char *home = std::getenv("HOME"); home && *home) {
        folder = std::filesystem::path(home) / ".local" / "share" / "fiscadesk-server";
    } else {
        throw AdminError("pas de dossier de données : donnez --data DOSSIER");
    }
    // The folder holds password hashes and the authority's access tokens: owner only.
    ::umask(077);
    // The umask set above stays in force for the whole process and so also covers files created
    // later. It does not change a folder that already exists, which keeps the permissions it has.
    std::filesystem::create_directories(folder);
    return folder;
}

// The server, backup, restore and copy-store all join this name to a folder, so they must keep
// sharing the constant to act on the same file.
constexpr const char *storeFileName = "fiscadesk.sqlite3";
// Used both to open the key and, after a restore, to check the tokens against it; the two must
// look in the same place.
constexpr const char *secretsKeyFileName = "secrets.key";

// The PostgreSQL database that --database names, if it does.
std::optional<std::string> databaseUrl(const Arguments &arguments)
{
    // Another kind of address is an error and not a reason to fall back on SQLite, since the
    // writes would then land in a different store from the one asked for.
    const auto url = arguments.value("database");
    if (url && !isPostgresUrl(*url))
        throw AdminError("--database attend une adresse postgresql://… ou postgres://… (sans "
                         "--database : le fichier SQLite du dossier de données)");
    return url;
}

// With --database the path passed on is empty and dataFolder is not called, so this function
// creates no folder. Otherwise the file name picks the store inside the data folder, which is how
// the simulator's own server keeps apart from the invoices.
std::unique_ptr<Database> openDatabase(const Arguments &arguments, const char *file = storeFileName)
{
    const auto url = databaseUrl(arguments);
    return openStore(url, url ? std::filesystem::path() : dataFolder(arguments) / file,
                     syncMode(arguments));
}

// The key that seals the authority tokens: --secrets-key, owner-only, which every process on a
// shared database must be given alike; else the data folder's own, for SQLite.
std::unique_ptr<SecretBox> openSecrets(const Arguments &arguments)
{
    const auto given = arguments.value("secrets-key");
    if (!given) {
        // A default key would come from each process's own data folder. Processes sharing a
        // database would then seal with different keys and could not open each other's tokens.
        if (databaseUrl(arguments))
            throw AdminError("avec --database postgresql://…, donnez --secrets-key FICHIER : la "
                             "clé qui scelle les jetons d'accès à la DGI, la même pour chaque "
                             "processus (créée à son premier usage, lisible par son seul "
                             "propriétaire)");
        return std::make_unique<SecretBox>(dataFolder(arguments) / secretsKeyFileName);
    }
    const std::filesystem::path file = *given;
    struct stat status
    {};
    // A path that stat cannot read skips both checks and goes on to SecretBox, which is the normal
    // course on first use, when the key file does not exist yet.
    if (::stat(file.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode))
            throw AdminError("--secrets-key : " + file.string() + " n'est pas un fichier");
        // The mask 077 keeps the permission bits of the group and of others: mode 0600 leaves 0
        // and passes, mode 0640 leaves 040 and is refused.
        if ((status.st_mode & 077) != 0)
            throw AdminError("--secrets-key : " + file.string()
                             + " est lisible par d'autres que son propriétaire (chmod 600)");
    }
    ::umask(077);
    return std::make_unique<SecretBox>(file);
}

// The period of --backup-every: hours, with decimals, from one second to a year.
std::chrono::milliseconds backupPeriod(const Arguments &arguments)
{
    constexpr double hoursInAYear = 8760;
    const auto text = arguments.value("backup-every").value_or("24");
    double hours = 0;
    // from_chars ignores the locale, so the decimal mark is a point even on a machine set to
    // French. It also skips no leading spaces and takes no plus sign.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), hours);
    // The lower bound is written as a negation so that "nan", which from_chars can parse, is
    // refused: any comparison with NaN is false. Infinity is caught by the upper bound.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()
        || !(hours * 3600 >= 1) || hours > hoursInAYear)
        throw AdminError("--backup-every doit être un nombre d'heures (décimales après un point : "
                         "0.5 pour une demi-heure), d'une seconde (0.0003) à un an (8760)");
    // 0.5 hours becomes 1,800,000 ms and 0.0003 becomes 1,080 ms. Rounding instead of truncating
    // keeps a decimal that binary cannot hold exactly from losing a millisecond.
    return std::chrono::milliseconds(std::llround(hours * 3'600'000));
}

// The scheduled backups that --backup-dir asks for, if it does.
std::optional<BackupSchedule> backupSchedule(const Arguments &arguments)
{
    const auto folder = arguments.value("backup-dir");
    if (!folder || folder->empty()) {
        // Without a folder, the other backup options would have no effect, so they are refused and
        // not ignored. "backup-dir" is in the list for the case where it was given with an empty
        // value.
        for (const char *name : {"backup-dir", "backup-every", "backup-keep"})
            if (arguments.value(name))
                throw AdminError(std::string("--") + name + " attend --backup-dir DOSSIER");
        return std::nullopt;
    }
    // The path is made absolute now, so that it keeps its meaning even if the working directory
    // changes while the server runs.
    return BackupSchedule{std::filesystem::absolute(*folder), backupPeriod(arguments),
                          static_cast<int>(positiveNumber(arguments, "backup-keep", 7, 100'000))};
}

// Shared by the built-in simulator and the authority-sim command. When --authority-seed is absent,
// the seed keeps the default that Options gives it.
Simulator::Options simulatorOptions(const Arguments &arguments)
{
    Simulator::Options options;
    options.pendingLifetime =
        std::chrono::seconds(positiveNumber(arguments, "pending-ttl", 300, secondsInTenYears));
    if (auto seed = arguments.value("authority-seed")) {
        char *end = nullptr;
        errno = 0;
        options.seed = std::strtoull(seed->c_str(), &end, 10);
        // strtoull accepts a minus sign and wraps the result, so "-1" would become
        // 18446744073709551615 without an error; the first character is therefore checked too.
        if (seed->empty() || *end != '\0' || errno == ERANGE || (*seed)[0] == '-')
            throw AdminError("--authority-seed doit être un nombre entier");
    }
    return options;
}

// Signals are taken by one thread; every thread started after this inherits the mask.
sigset_t blockStopSignals()
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Once blocked, a stop signal stays pending until sigwait takes it in serveUntilStopped. A
    // thread started before this call would keep the signals unblocked, and their default action
    // there would end the process without an orderly stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection that the client has closed would otherwise raise SIGPIPE and end the
    // process; ignored, it becomes an ordinary write error.
    std::signal(SIGPIPE, SIG_IGN);
    return stopSignals;
}

// Binds the server as the arguments say: HTTPS with --tls-cert and --tls-key, else plain HTTP,
// which only this machine's loopback addresses get unless --allow-plain-http says otherwise, so
// that passwords and tokens never cross a network in clear by default. Gives the address that
// the Listening line shows.
std::string listenAsAsked(HttpServer &server, const Arguments &arguments, const char *defaultPort)
{
    const std::string host = arguments.value("host").value_or("127.0.0.1");
    const int port = parsePort(arguments.value("port").value_or(defaultPort));
    const auto certificate = arguments.value("tls-cert");
    const auto key = arguments.value("tls-key");
    const bool plainAllowed = arguments.flags.count("allow-plain-http") > 0;
    if (certificate.has_value() != key.has_value())
        throw AdminError("--tls-cert et --tls-key vont ensemble : donnez les deux, ou aucun");
    if (certificate && plainAllowed)
        throw AdminError("--allow-plain-http ne va pas avec --tls-cert, qui fait servir HTTPS");
    if (certificate)
        server.useTls(*certificate, *key);
    // A host with a colon is taken for an IPv6 address and bracketed, so that "::1" and 8005 read
    // "[::1]:8005". The brackets serve the messages and the URL; bind gets the host as given.
    const auto hostPart = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    // The port bound can differ from the one asked: with 0 it is the one picked, and it is this
    // one that the address shows. A negative result means failure.
    const int bound = server.bind(host, port);
    if (bound < 0)
        throw std::runtime_error("impossible d'écouter sur " + hostPart + ':' + std::to_string(port)
                                 + " (port déjà pris, ou adresse inconnue de cette machine)");
    const auto address = hostPart + ':' + std::to_string(bound);
    // The test comes after bind because it asks the server which address it really holds, which a
    // host name alone would not tell. The caller has not called run yet, so a refusal here comes
    // before any request is answered.
    if (!server.usesTls() && !server.boundToLoopback()) {
        if (!plainAllowed)
            throw AdminError("refus de servir en HTTP simple sur " + address
                             + " : les mots de passe et les jetons passeraient en clair sur le "
                               "réseau. Donnez --tls-cert et --tls-key pour servir HTTPS, ou "
                               "--allow-plain-http si un autre programme chiffre les échanges "
                               "(un proxy TLS)");
        std::cerr << "fiscadesk-server: attention : HTTP simple sur " << address
                  << " (--allow-plain-http) : les mots de passe et les jetons passent en clair "
                     "sur le réseau, sauf si un autre programme chiffre les échanges\n";
    }
    return (server.usesTls() ? "https://" : "http://") + address;
}

// Prints the Listening line, and serves until SIGINT or SIGTERM.
int serveUntilStopped(HttpServer &server, const std::string &address, const sigset_t &stopSignals,
                      const std::function<void()> &onStop = {})
{
    // The signals are blocked, so this thread has to fetch them with sigwait. It keeps its own
    // copies of the signal set and of onStop, but only a reference to the server.
    std::thread stopper([&server, stopSignals, onStop] {
        int received = 0;
        sigwait(&stopSignals, &received);
        // The callback comes before server.stop, so background work has been told to end by the
        // time run returns and the caller starts destroying its objects.
        if (onStop)
            onStop();
        server.stop();
    });
    // Not joined: if run returns by itself, no signal may ever come, and a join would wait for one
    // forever.
    stopper.detach();
    // endl flushes the line. Through a pipe it would otherwise sit in the buffer, and a program
    // waiting for it to learn the port would not see it.
    std::cout << "Listening on " << address << std::endl;
    const bool ok = server.run();
    std::cerr << "fiscadesk-server: stopped\n";
    return ok ? 0 : 1;
}

// The commands and the server all get their hasher here, so the test flag acts alike on each of
// them and the standard cost applies whenever the flag is absent.
PasswordHasher makeHasher(const Arguments &arguments)
{
    return PasswordHasher(arguments.flags.count("insecure-fast-hashing-for-tests")
                              ? PasswordHasher::testCost()
                              : PasswordHasher::standardCost());
}

// Reads one line and, when echo is false at a terminal, hides the typing and then puts the saved
// settings back. An empty line is returned as an empty string; only an input that ends with
// nothing on it is refused.
std::string readLine(bool echo)
{
    termios saved{};
    // Both calls must succeed, so the settings are changed, and later restored, only when saved
    // really holds the terminal's state.
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal && !echo) {
        termios quiet = saved;
        // Only the echo bit is cleared, in a copy, which leaves saved intact for the restore.
        // TCSAFLUSH also drops what was typed before the change, so earlier keystrokes do not end
        // up in the password.
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (terminal && !echo) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed either, so the cursor is moved to the next line here.
        std::cerr << '\n';
    }
    if (!got && line.empty())
        throw AdminError("pas de mot de passe sur l'entrée standard");
    // getline removes the line feed only. A line piped from a file with Windows line endings would
    // otherwise keep a carriage return as its last character and give another password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// The new password: one line of standard input, or typed twice at a terminal prompt.
std::string readNewPassword()
{
    if (!::isatty(STDIN_FILENO))
        return readLine(true);
    // The prompts go to standard error, which keeps standard output free of them, and are flushed
    // so that they show before the read blocks.
    std::cerr << "Password: " << std::flush;
    const auto first = readLine(false);
    std::cerr << "Repeat password: " << std::flush;
    if (readLine(false) != first)
        throw AdminError("les deux mots de passe diffèrent");
    return first;
}

// Runs `task` at once, then every `period`, on a thread of its own, until destroyed. A
// failure is logged and the task runs again at the next period.
class Repeating
{
public:
    // The thread starts while the object is still being constructed and uses its other members at
    // once; that works because m_thread is declared, and therefore initialised, last.
    Repeating(std::chrono::milliseconds period, std::function<void()> task)
        : m_thread([this, period, task = std::move(task)] {
              std::unique_lock lock(m_mutex);
              while (!m_stopping) {
                  // The mutex is free while the task runs, so the destructor can set m_stopping
                  // during a long run instead of waiting for the lock.
                  lock.unlock();
                  try {
                      task();
                  } catch (const std::exception &error) {
                      // The error is caught inside the loop for two reasons: the next run still
                      // happens, and an exception leaving a thread's function would end the whole
                      // process.
                      std::cerr << "fiscadesk-server: background task failed: " << error.what()
                                << '\n';
                  }
                  lock.lock();
                  // The period counts from the end of a run: a 60-second period and a task of 5
                  // seconds start a run every 65 seconds. The predicate ignores spurious wake-ups
                  // and returns at once if the stop was asked while the task was running.
                  m_wake.wait_for(lock, period, [this] { return m_stopping; });
              }
          })
    {}
    // Wakes a waiting thread at once but cannot interrupt a running task: the join lasts until it
    // returns. A task that may take long therefore needs a stop test of its own, as the settler in
    // serve has.
    ~Repeating()
    {
        {
            // The flag is set under the mutex so that it cannot change between the thread's test
            // of it and the start of its wait, when the notification would be lost.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    // Must stay the last member: the thread uses the three above it from its first instruction.
    std::thread m_thread;
};

// One wording for the server's --backup-dir option and for the backup and restore commands; the
// argument is the name shown at the head of the message.
std::string postgresBackupRefusal(const std::string &what)
{
    return what
        + " : sur PostgreSQL, les sauvegardes sont l'affaire des outils de la base (pg_dump, "
          "sauvegardes de base avec pg_basebackup et archivage des journaux) ; voir le README "
          "du serveur";
}

// Goes from what can be refused cheaply to what has effects: options, signals, address, then key,
// store, demo account, workflow, routes and background tasks. The locals are destroyed in the
// reverse order, so those declared later may rely on the earlier ones until the end.
int serve(const Arguments &arguments)
{
    // Bounded so that an expiry (now + lifetime, in seconds) can never overflow.
    const long ttl = positiveNumber(arguments, "token-ttl", 43200, secondsInTenYears);
    // At most one hour, in milliseconds; the settling interval below is at most one day, in
    // seconds.
    const long timeoutMs = positiveNumber(arguments, "authority-timeout-ms", 15000, 3'600'000);
    const long settleSeconds = positiveNumber(arguments, "settle-interval", 60, 86'400);
    if (arguments.value("demo-password") && !arguments.flags.count("demo"))
        throw AdminError("--demo-password attend --demo");
    // Before any thread starts: the zone is the process's.
    if (const auto zone = arguments.value("time-zone")) {
        if (!isKnownTimeZone(*zone))
            throw AdminError("--time-zone : fuseau horaire inconnu : " + *zone
                             + " (un nom IANA comme Africa/Porto-Novo)");
        useTimeZone(*zone);
    }
    // The schedule is worked out before the address is bound or the store opened, so a wrong
    // backup option stops the start without side effects.
    const auto backups = backupSchedule(arguments);
    if (backups && databaseUrl(arguments))
        throw AdminError(postgresBackupRefusal("--backup-dir"));

    // Has to come before anything here that may start a thread, since a thread takes over the
    // signal mask in force when it is created.
    const auto stopSignals = blockStopSignals();
    // Bound before the data folder is touched: a refused address or certificate changes nothing.
    // The routes come once the store is open; connections wait until then.
    Router router;
    HttpServer server(router);
    const auto address = listenAsAsked(server, arguments, "8005");
    // Opened before the store, so that --database without --secrets-key is refused before any
    // connection to the database is made.
    auto secrets = openSecrets(arguments);
    auto database = openDatabase(arguments);
    const auto hasher = makeHasher(arguments);
    // Called with PostgreSQL too, since the demo password file lives in this folder whichever
    // store is used; the folder is therefore created in both cases.
    const auto folder = dataFolder(arguments);
    std::cerr << "fiscadesk-server: data in " << database->describe() << '\n';
    if (database->kind() == StoreKind::postgres)
        std::cerr << "fiscadesk-server: writes are committed before their answer leaves; how far "
                     "a commit goes (synchronous_commit, replicas) is the database's setting\n";
    else if (syncMode(arguments) == SyncMode::full)
        std::cerr << "fiscadesk-server: writes are on the disk before their answer leaves "
                     "(synchronous=FULL)\n";
    else
        std::cerr << "fiscadesk-server: --sync normal: a power cut may lose the last "
                     "acknowledged writes (synchronous=NORMAL)\n";

    if (arguments.flags.count("demo")) {
        const auto demo = AccountAdmin(*database, hasher)
                              .seedDemo(arguments.value("demo-password"), demoPasswordFile(folder));
        std::cout << "Demo account: " << demo.email << '\n'
                  << "Demo password: " << demo.password << '\n';
    }

    // Here the simulator keeps its data in the server's own store, unlike the authority-sim
    // command, which by default opens a separate file.
    Simulator simulator(*database, simulatorOptions(arguments));
    RelayTimeouts timeouts;
    timeouts.call = std::chrono::milliseconds(timeoutMs);
    // Connecting may take up to 5 seconds but never longer than the whole call: the default of
    // 15000 ms gives 5000, while --authority-timeout-ms 3000 gives 3000.
    timeouts.connect = std::min(timeouts.call, std::chrono::milliseconds(5000));
    AuthorityDirectory authorities(simulator, *secrets, timeouts);
    InvoiceWorkflow workflow(*database, authorities);
    // Runs before the server answers requests, when this process cannot have a submission of its
    // own under way, so what it finds was left by an earlier run or by another process.
    if (const int abandoned = workflow.abandonInterruptedSubmissions())
        std::cerr << "fiscadesk-server: " << abandoned
                  << " submission(s) interrupted by a stop marked submission_uncertain\n";
    // One process on a SQLite file counts failed logins in memory; processes that share a
    // database count them in it.
    const bool shared = database->kind() == StoreKind::postgres;
    std::unique_ptr<LoginThrottle> throttle;
    if (shared)
        throttle = std::make_unique<SharedLoginThrottle>(*database);
    else
        throttle = std::make_unique<MemoryLoginThrottle>();
    Authenticator authenticator(*database);
    ServerContext context{*database, hasher, *throttle, authenticator, std::chrono::seconds(ttl),
                          workflow};
    // The server was given the router while it was empty. It has to be filled before
    // serveUntilStopped calls run, so that the first request finds its route.
    addRoutes(router, context);

    // Settles uncertain confirmations and cancellations now and then, and once at start; with
    // a shared database, also the submissions that another process left behind when it died.
    std::atomic<bool> stopRequested{false};
    // Declared after the workflow and stopRequested, which its task holds by reference: its
    // destructor joins the thread before either of them goes away.
    Repeating settler(std::chrono::seconds(settleSeconds), [&] {
        if (shared)
            workflow.abandonInterruptedSubmissions();
        // The predicate lets a pass end early once a stop is asked; without it the destructor
        // would have to wait for the whole pass, authority calls included.
        workflow.settleUncertain([&] { return stopRequested.load(); });
    });
    // On a thread of its own, so that a settling pass waiting on the authority does not hold it
    // back. It too is joined before the database is destroyed.
    Repeating upkeep(std::chrono::seconds(1), [&] { database->upkeep(); });
    std::optional<ScheduledBackups> scheduledBackups;
    // A schedule exists only with SQLite, since the combination with --database was refused above,
    // so this path is the file that openDatabase opened.
    if (backups)
        scheduledBackups.emplace(folder / storeFileName, *backups);
    return serveUntilStopped(server, address, stopSignals, [&] {
        stopRequested = true;
        if (scheduledBackups)
            scheduledBackups->stop();
    });
}

// Follows the same order as serve, signals then address then store, but needs no accounts, key or
// background tasks. The routes are added before the serving starts.
int serveSimulator(const Arguments &arguments)
{
    const auto stopSignals = blockStopSignals();
    Router router;
    HttpServer server(router);
    const auto address = listenAsAsked(server, arguments, "8006");
    // A file name of its own lets this command use the same data folder as the server without
    // mixing the two sets of data.
    auto database = openDatabase(arguments, "authority-sim.sqlite3");
    Simulator simulator(*database, simulatorOptions(arguments));
    SimulatorService service(simulator);
    service.addRoutes(router);
    return serveUntilStopped(server, address, stopSignals);
}

// After a restore: the authority tokens that the folder's key does not open, which were sealed
// with the key of the folder the backup came from.
void warnOfUnreadableTokens(const Arguments &arguments)
{
    const auto folder = dataFolder(arguments);
    const auto keyFile = folder / secretsKeyFileName;
    std::optional<SecretBox> secrets;
    // A key file that is missing or cannot be loaded leaves secrets empty, and a null pointer is
    // then passed on below. The check only serves a warning, so a bad key must not make a finished
    // restore look like a failure.
    try {
        if (std::filesystem::exists(keyFile))
            secrets.emplace(keyFile);
    } catch (const std::exception &) {}
    auto database = openDatabase(arguments);
    const auto unreadable = AccountAdmin(*database, makeHasher(arguments))
                                .companiesWithUnreadableToken(secrets ? &*secrets : nullptr);
    if (unreadable.empty())
        return;
    // Builds the list for the message: the separator goes before each IFU except the first, as in
    // "A, B".
    std::string ifus;
    for (const auto &ifu : unreadable)
        ifus += (ifus.empty() ? "" : ", ") + ifu;
    std::cerr << "fiscadesk-server: attention : le jeton d'accès à la DGI des sociétés " << ifus
              << " ne s'ouvre pas avec " << keyFile.string()
              << " : avant de démarrer le serveur, copiez à sa place le fichier secrets.key du "
                 "dossier d'où vient la sauvegarde, ou donnez à nouveau chaque jeton "
                 "(set-authority)\n";
}

// Picks the command and returns the exit status. Failures are thrown, not returned, and main turns
// them into a message and a status.
int run(int argc, char **argv)
{
    const auto arguments = parseArguments(argc, argv);
    // Tested before any command, so "restore --help" prints the text and restores nothing. The
    // parsing comes first, however, so an unknown option is still reported as an error.
    if (arguments.flags.count("help") || arguments.command == "help") {
        std::cout << helpText;
        return 0;
    }
    if (arguments.command.empty())
        return serve(arguments);

    if (arguments.command == "authority-sim")
        return serveSimulator(arguments);
    // These two commands work on the SQLite file alone. Going on with --database present would act
    // on the data folder while the user meant the other store.
    if ((arguments.command == "backup" || arguments.command == "restore") && databaseUrl(arguments))
        throw AdminError(postgresBackupRefusal(arguments.command));
    if (arguments.command == "backup") {
        // Read before dataFolder is called, so that a missing --to is reported without a data
        // folder being created.
        const std::filesystem::path target = arguments.required("to");
        backUpStore(dataFolder(arguments) / storeFileName, target);
        std::cerr << "Sauvegarde écrite et vérifiée : " << target.string() << '\n';
        return 0;
    }
    if (arguments.command == "restore") {
        const std::filesystem::path backup = arguments.required("from");
        // The --force flag is only passed on; restoreStore decides whether data is in the way.
        // When it replaced some, it returns the path where the old data is kept.
        const auto restored = restoreStore(backup, dataFolder(arguments) / storeFileName,
                                           arguments.flags.count("force") > 0);
        if (restored.replacedKeptAs)
            std::cerr << "Les données remplacées sont gardées dans "
                      << restored.replacedKeptAs->string() << '\n';
        // Comes after the restore because it opens the restored store and compares its tokens with
        // the key now in the folder.
        warnOfUnreadableTokens(arguments);
        std::cerr << "Sauvegarde restaurée : " << backup.string() << '\n';
        return 0;
    }
    if (arguments.command == "copy-store") {
        const std::filesystem::path from = arguments.required("from");
        const auto to = arguments.required("to");
        if (!isPostgresUrl(to))
            throw AdminError("--to attend une adresse postgresql://… ou postgres://…");
        // Source and target come from --from and --to alone. Accepting --data or --database as
        // well would leave open which folder or database was meant.
        if (arguments.value("database") || arguments.value("data"))
            throw AdminError("copy-store prend --from DOSSIER et --to postgresql://…, sans "
                             "--data ni --database");
        // The folder is used as given, not through dataFolder, which would create a folder for a
        // mistyped path or fall back on the default one.
        for (const auto &table : copyStore(from / storeFileName, to))
            std::cerr << table.name << " : " << table.rows << " ligne(s)\n";
        std::cerr << "Copie terminée et vérifiée (nombres de lignes et empreintes de chaque "
                     "table identiques)\n";
        return 0;
    }
    if (arguments.command == "set-authority") {
        const auto company = arguments.required("company");
        const auto url = arguments.required("url");
        auto database = openDatabase(arguments);
        auto secrets = openSecrets(arguments);
        const auto hasher = makeHasher(arguments);
        // The prompt appears only at a terminal; a token that is piped in is read without one.
        if (::isatty(STDIN_FILENO))
            std::cerr << "Access token: " << std::flush;
        // The argument turns the echo off at a terminal, so the token does not stay on the screen.
        // The token is asked for after the store and the key are open, so a failure there comes
        // before anything is typed.
        AccountAdmin(*database, hasher)
            .setAuthority(company, url, readLine(!::isatty(STDIN_FILENO)), *secrets);
        std::cerr << "Authority set.\n";
        return 0;
    }
    if (arguments.command == "add-company") {
        auto database = openDatabase(arguments);
        // Without --environment the company is a "test" one, so invoices go to a real authority
        // only when that was asked for explicitly.
        AccountAdmin(*database, makeHasher(arguments))
            .addCompany(arguments.required("name"), arguments.required("ifu"),
                        arguments.value("environment").value_or("test"));
        std::cerr << "Company added.\n";
        return 0;
    }
    if (arguments.command == "add-user") {
        // The three options are read before the store is opened, so a missing one is reported
        // without a store being created.
        const auto email = arguments.required("email");
        const auto fullName = arguments.required("full-name");
        const auto company = arguments.required("company");
        auto database = openDatabase(arguments);
        const auto hasher = makeHasher(arguments);
        // The password is read while the arguments of this call are prepared, after the store has
        // opened, so the user is not asked for one when the store cannot be used.
        AccountAdmin(*database, hasher).addUser(email, fullName, company, readNewPassword());
        std::cerr << "User added.\n";
        return 0;
    }
    if (arguments.command == "set-password") {
        const auto email = arguments.required("email");
        auto database = openDatabase(arguments);
        const auto hasher = makeHasher(arguments);
        // Kept in a variable because it is used twice: for the account, and for the demo file when
        // the account is the demo one.
        const auto password = readNewPassword();
        // The account changes first: if this throws, the demo file is not rewritten and still
        // shows the password that works.
        AccountAdmin(*database, hasher).setPassword(email, password);
        // The demo account's password is kept for --demo to show: it follows the change.
        const auto demoFile = demoPasswordFile(dataFolder(arguments));
        // The address is normalised before the comparison, so another spelling of the demo address
        // still counts. The existence test keeps the command from creating the file in a folder
        // that holds none.
        if (normaliseEmail(email) == demoEmail && std::filesystem::exists(demoFile))
            writeDemoPassword(demoFile, password);
        std::cerr << "Password set.\n";
        return 0;
    }
    throw AdminError("commande inconnue : " + arguments.command + " (voir --help)");
}

} // namespace

int main(int argc, char **argv)
{
    // Large answers (pages of invoices) are given back to the system as soon as they are freed:
    // without a fixed threshold, glibc raises it after the first such free and keeps every later
    // one in its heaps, so a burst of large answers would hold its peak for good.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // The status tells the two kinds of failure apart: 2 for an AdminError, such as a wrong
    // option, and 1 for another exception. AdminError has to be caught first, because the more
    // general handler would take it if it is a std::exception.
    try {
        return run(argc, argv);
    } catch (const AdminError &error) {
        std::cerr << "fiscadesk-server: " << error.what() << '\n';
        return 2;
    } catch (const std::exception &error) {
        std::cerr << "fiscadesk-server: " << error.what() << '\n';
        return 1;
    }
}
