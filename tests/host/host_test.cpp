// The host program started for real on its own Xvfb display: the window it opens, closing it,
// a missing application module, and the session bus: the one of the session is used, and
// without one nothing is started that outlives the program.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Xlib's macros (None, Bool, Status...) clash with other headers: include it last.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds bound = 20s)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A private X server for the test program.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        // Xvfb picks a free display itself and writes its number on standard output.
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"),
                        QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        if (!m_server.waitForStarted(5000))
            return;
        QByteArray number;
        waitFor(
            [&] {
                m_server.waitForReadyRead(100);
                number += m_server.readAllStandardOutput();
                return number.contains('\n') || m_server.state() != QProcess::Running;
            },
            15s);
        m_name = ":" + number.trimmed();
        if (number.trimmed().isEmpty())
            return;
        waitFor([&] { return (m_display = XOpenDisplay(m_name.constData())) != nullptr; }, 10s);
    }

    ~VirtualDisplay()
    {
        if (m_display)
            XCloseDisplay(m_display);
        m_server.terminate();
        m_server.waitForFinished(5000);
    }

    Display *display() const { return m_display; }
    QByteArray name() const { return m_name; }
    qint64 serverPid() const { return m_server.processId(); }

    // The viewable top-level window titled `title`, if there is one.
    std::optional<Window> findWindow(const char *title) const
    {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        std::optional<Window> found;
        XSync(m_display, False);
        if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
            return found;
        for (unsigned int i = 0; i < count && !found; ++i) {
            char *name = nullptr;
            XWindowAttributes attributes;
            if (XFetchName(m_display, children[i], &name) && name) {
                if (std::string(name) == title
                    && XGetWindowAttributes(m_display, children[i], &attributes)
                    && attributes.map_state == IsViewable)
                    found = children[i];
                XFree(name);
            }
        }
        if (children)
            XFree(children);
        return found;
    }

    void requestClose(Window window) const
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XFlush(m_display);
    }

private:
    QProcess m_server;
    Display *m_display = nullptr;
    QByteArray m_name;
};

// The host under test: the one built beside this test, or the one FISCADESK_HOST names (the
// packaged program, unpacked somewhere).
QString hostPath()
{
    const QString named = qEnvironmentVariable("FISCADESK_HOST");
    return named.isEmpty() ? QStringLiteral(FISCADESK_HOST_PATH) : named;
}

// A desktop session's runtime folder, so that Qt has nothing to warn about; it holds no bus.
QString sharedRuntimeFolder()
{
    static QTemporaryDir folder;
    return folder.path();
}

// Starts the host on `display`, without a session bus unless `busAddress` is given.
QProcess *startHost(const QString &program, const VirtualDisplay &display, QObject *owner,
                    const QString &runtimeFolder = sharedRuntimeFolder(),
                    const QString &busAddress = {})
{
    auto *host = new QProcess(owner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    if (!busAddress.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.name()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1"));
    host->setProcessEnvironment(environment);
    host->start(program, {QStringLiteral("--unknown-flag"), QStringLiteral("ignored")});
    return host;
}

// Closes the host's window and expects it to end with 0.
void closeAndExpectSuccess(const VirtualDisplay &display, QProcess *host)
{
    std::optional<Window> window;
    ASSERT_TRUE(waitFor([&] { return (window = display.findWindow("fiscadesk")).has_value(); }))
        << host->readAllStandardError().toStdString();
    display.requestClose(*window);
    ASSERT_TRUE(host->waitForFinished(20000));
    EXPECT_EQ(host->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host->exitCode(), 0) << host->readAllStandardError().toStdString();
}

// The processes whose parent is this test program, apart from `known`. This program is made
// the reaper of its orphaned descendants, so a daemon that a child started and left behind
// (dbus-launch forks and lets its parent end) shows up here. Each one found is ended.
std::vector<std::string> strayDescendants(const std::set<qint64> &known)
{
    std::vector<std::string> found;
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number || known.count(pid))
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = status.readAll();
        const qsizetype at = text.indexOf("\nPPid:");
        if (at < 0
            || text.mid(at + 7, text.indexOf('\n', at + 1) - at - 7).trimmed().toLongLong()
                != getpid())
            continue;
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        commandLine.open(QIODevice::ReadOnly);
        QByteArray name = commandLine.readAll().replace('\0', ' ').trimmed();
        if (name.isEmpty()) // ended and not reaped yet
            name = text.mid(6, text.indexOf('\n') - 6).trimmed() + " (ended)";
        found.push_back(name.toStdString());
        kill(pid_t(pid), SIGTERM);
        waitpid(pid_t(pid), nullptr, 0);
    }
    return found;
}

// A private session bus daemon, listening at `address` ("unix:path=..." or "unix:tmpdir=...").
class SessionBus
{
public:
    explicit SessionBus(const QString &address)
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--address=") + address,
                        QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000))
            return;
        QByteArray line;
        waitFor(
            [&] {
                m_daemon.waitForReadyRead(100);
                line += m_daemon.readAllStandardOutput();
                return line.contains('\n') || m_daemon.state() != QProcess::Running;
            },
            15s);
        m_address = QString::fromUtf8(line.trimmed());
    }

    ~SessionBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }

    QString address() const { return m_address; }

    // Whether a process of this pid has a connection to the bus.
    bool isConnected(qint64 pid) const
    {
        QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("host-test"));
        bool connected = false;
        if (bus.isConnected()) {
            const QStringList names = bus.interface()->registeredServiceNames();
            for (const QString &name : names)
                connected = connected
                    || (name.startsWith(QLatin1Char(':'))
                        && qint64(bus.interface()->servicePid(name).value()) == pid);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("host-test"));
        return connected;
    }

private:
    QProcess m_daemon;
    QString m_address;
};

TEST(Host, OpensTheWindowAt1280By720AndExitsWithZeroWhenItIsClosed)
{
    VirtualDisplay display;
    ASSERT_NE(display.display(), nullptr) << "Xvfb did not start";
    QObject owner;
    QProcess *host = startHost(hostPath(), display, &owner);
    ASSERT_TRUE(host->waitForStarted(5000));

    std::optional<Window> window;
    ASSERT_TRUE(waitFor([&] { return (window = display.findWindow("fiscadesk")).has_value(); }))
        << host->readAllStandardError().toStdString();
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display.display(), *window, &attributes));
    EXPECT_EQ(attributes.width, 1280);
    EXPECT_EQ(attributes.height, 720);
    EXPECT_EQ(attributes.x, 10);
    EXPECT_EQ(attributes.y, 10);

    // The module beside the host's real location, through any link to the host. Printing and
    // the network are loaded on the first print and the first request, not to open the window.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(host->processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    const QString realFolder = QFileInfo(QFileInfo(hostPath()).canonicalFilePath()).path();
    EXPECT_TRUE(mapped.contains((realFolder + "/data/app.so").toUtf8())) << mapped.toStdString();
    for (const char *library :
         {"libprinting.so", "libQt6PrintSupport", "libcups", "/network.so", "libQt6Network"})
        EXPECT_FALSE(mapped.contains(library)) << library;

    display.requestClose(*window);
    ASSERT_TRUE(host->waitForFinished(20000));
    EXPECT_EQ(host->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host->exitCode(), 0);
}

TEST(Host, WithoutItsModuleItExitsWithOneAndShowsNoWindow)
{
    VirtualDisplay display;
    ASSERT_NE(display.display(), nullptr) << "Xvfb did not start";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath(QStringLiteral("fiscadesk"));
    ASSERT_TRUE(QFile::copy(hostPath(), copy));
    QDir(folder.path()).mkdir(QStringLiteral("data"));

    QObject owner;
    QProcess *host = startHost(copy, display, &owner);
    ASSERT_TRUE(host->waitForFinished(20000));
    EXPECT_EQ(host->exitCode(), 1);
    EXPECT_EQ(host->readAllStandardError(), "Failed to create view controller.\n");
    EXPECT_FALSE(display.findWindow("fiscadesk").has_value());
}

TEST(Host, WithoutASessionBusLeavesNoProcessBehind)
{
    // Orphans of the host's descendants become children of this program.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    VirtualDisplay display;
    ASSERT_NE(display.display(), nullptr) << "Xvfb did not start";
    QTemporaryDir runtimeFolder;
    ASSERT_TRUE(runtimeFolder.isValid());
    QObject owner;
    QProcess *host = startHost(hostPath(), display, &owner, runtimeFolder.path());
    ASSERT_TRUE(host->waitForStarted(5000));
    const qint64 hostPid = host->processId();

    closeAndExpectSuccess(display, host);
    const std::vector<std::string> strays = strayDescendants({hostPid, display.serverPid()});
    EXPECT_TRUE(strays.empty()) << "still running after the host: "
                                << ::testing::PrintToString(strays);
}

TEST(Host, UsesTheSessionBusOfTheSession)
{
    // The bus named by DBUS_SESSION_BUS_ADDRESS, and the bus of a systemd user session, found
    // in the runtime folder when the variable is not set.
    for (const bool inRuntimeFolder : {false, true}) {
        SCOPED_TRACE(inRuntimeFolder ? "bus in the runtime folder" : "bus named by the variable");
        QTemporaryDir runtimeFolder;
        ASSERT_TRUE(runtimeFolder.isValid());
        const SessionBus bus(inRuntimeFolder
                                 ? QStringLiteral("unix:path=")
                                     + runtimeFolder.filePath(QStringLiteral("bus"))
                                 : QStringLiteral("unix:tmpdir=") + runtimeFolder.path());
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        VirtualDisplay display;
        ASSERT_NE(display.display(), nullptr) << "Xvfb did not start";
        QObject owner;
        QProcess *host = startHost(hostPath(), display, &owner, runtimeFolder.path(),
                                   inRuntimeFolder ? QString() : bus.address());
        ASSERT_TRUE(host->waitForStarted(5000));

        ASSERT_TRUE(waitFor([&] { return display.findWindow("fiscadesk").has_value(); }))
            << host->readAllStandardError().toStdString();
        EXPECT_TRUE(waitFor([&] { return bus.isConnected(host->processId()); }, 10s));
        closeAndExpectSuccess(display, host);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
