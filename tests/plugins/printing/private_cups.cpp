/*
 * Runs a real cupsd out of a temporary folder and reads back what its one queue delivered. The
 * constructor builds the folder tree, writes three configuration files, points CUPS_SERVER at the
 * private socket and waits until that socket accepts connections. An invalid folder, a failed
 * write of the configuration or a silent socket ends the start with a text in m_failure. Jobs come
 * back through files alone: the queue's device URI names the jobs folder, and receivedJobs() reads
 * it. The destructor stops the scheduler before the members go, so the folder is removed after the
 * process that uses it.
 */
#include "private_cups.h"

#include "wait_until.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <cups/cups.h>

namespace {

// The sizes compared are counts of UTF-8 bytes, not of characters, so a path with accents in the
// text still compares equal; a short write gives false.
bool writeText(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace

PrivateCups::PrivateCups() { start(); }

PrivateCups::~PrivateCups() { stop(); }

void PrivateCups::start()
{
    if (!m_folder.isValid()) {
        m_failure = QStringLiteral("no temporary folder");
        return;
    }
    const QDir root(m_folder.path());
    for (const char *sub : {"spool", "tmp", "cache", "state", "log", "jobs", "bin/backend"})
        root.mkpath(QString::fromLatin1(sub));

    // The scheduler's programs, with a backend folder that holds only the capturing backend.
    const QDir system(QStringLiteral("/usr/lib/cups"));
    // bin/backend was made as a real directory above, so the system's own is skipped; the other
    // entries are symbolic links, which lets ServerBin point at bin.
    for (const QString &entry : system.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (entry != QStringLiteral("backend"))
            QFile::link(system.filePath(entry), root.filePath(QStringLiteral("bin/") + entry));
    const QString backend = root.filePath(QStringLiteral("bin/backend/capture"));
    QFile::copy(QStringLiteral(FISCADESK_CAPTURE_BACKEND), backend);
    // Owner-only: the scheduler runs such a backend as its own user, who owns the folder.
    QFile::setPermissions(backend, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString socket = root.filePath(QStringLiteral("cups.sock"));
    const QString conf = root.path();
    bool written = writeText(root.filePath(QStringLiteral("cupsd.conf")),
                             QStringLiteral("Listen %1\nLogLevel warn\nBrowsing No\n"
                                            "WebInterface No\nPrintcap %2/printcap\n"
                                            "DefaultAuthType None\n"
                                            "<Location />\n  Order allow,deny\n  Allow all\n"
                                            "</Location>\n")
                                 .arg(socket, conf));
    // The && stops the writing at the first file that fails, and the single check below covers all
    // three.
    written = written
        && writeText(root.filePath(QStringLiteral("cups-files.conf")),
                     QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nTempDir %1/tmp\n"
                                    "CacheDir %1/cache\nStateDir %1/state\n"
                                    "DataDir /usr/share/cups\nServerBin %1/bin\n"
                                    "AccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                                    "PageLog %1/log/page_log\nSandboxing Relaxed\n")
                         .arg(conf));
    // CUPS takes the scheme of the device URI as the name of the backend program, so "capture:"
    // must match the file name bin/backend/capture.
    written = written
        && writeText(root.filePath(QStringLiteral("printers.conf")),
                     QStringLiteral("<DefaultPrinter %1>\nDeviceURI capture:%2/jobs\n"
                                    "State Idle\nAccepting Yes\nShared No\n</DefaultPrinter>\n")
                         .arg(QString::fromLatin1(queue), conf));
    if (!written) {
        m_failure = QStringLiteral("cannot write the configuration");
        return;
    }

    qputenv("CUPS_SERVER", socket.toUtf8());
    cupsSetServer(nullptr); // this thread reads CUPS_SERVER again
    m_cupsd.setProcessChannelMode(QProcess::ForwardedChannels);
    // With -f cupsd stays in the foreground as the direct child of m_cupsd; if it detached, stop()
    // would have no process to end.
    m_cupsd.start(QStringLiteral("/usr/sbin/cupsd"),
                  {QStringLiteral("-f"), QStringLiteral("-c"),
                   root.filePath(QStringLiteral("cupsd.conf")), QStringLiteral("-s"),
                   root.filePath(QStringLiteral("cups-files.conf"))});
    // A started process may not have opened its socket yet, so each probe makes a fresh connection
    // attempt of at most 100 ms.
    const auto accepts = [&] {
        QLocalSocket probe;
        probe.connectToServer(socket);
        return probe.waitForConnected(100);
    };
    const bool listening =
        m_cupsd.waitForStarted(5000) && waitUntil(accepts, std::chrono::seconds(10));
    if (!listening)
        m_failure = QStringLiteral("cupsd does not listen on %1").arg(socket);
}

// Can be called again after the scheduler has ended, as the destructor does after an explicit
// stop. A polite termination gets 10 seconds, then the process is killed and waited for.
void PrivateCups::stop()
{
    if (m_cupsd.state() == QProcess::NotRunning)
        return;
    m_cupsd.terminate();
    if (!m_cupsd.waitForFinished(10000))
        m_cupsd.kill();
    m_cupsd.waitForFinished(5000);
}

QList<PrivateCups::Job> PrivateCups::receivedJobs() const
{
    const QDir jobs(QDir(m_folder.path()).filePath(QStringLiteral("jobs")));
    QStringList documents = jobs.entryList({QStringLiteral("*.pdf")}, QDir::Files);
    // Compares the part before the first dot as a number: 9.pdf comes before 10.pdf, which the
    // order of the names would reverse.
    std::sort(documents.begin(), documents.end(), [](const QString &a, const QString &b) {
        return a.section(u'.', 0, 0).toInt() < b.section(u'.', 0, 0).toInt();
    });
    QList<Job> received;
    for (const QString &document : documents) {
        QFile pdf(jobs.filePath(document));
        QFile title(jobs.filePath(document.section(u'.', 0, 0) + QStringLiteral(".title")));
        // A document whose .title file cannot be opened is left out of the list, not returned
        // without a name.
        if (pdf.open(QIODevice::ReadOnly) && title.open(QIODevice::ReadOnly))
            received.append({QString::fromUtf8(title.readAll()), pdf.readAll()});
    }
    return received;
}
