// The host program started for real on its own Xvfb display: the window it opens, closing it,
// and a missing application module.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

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
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        if (!m_server.waitForStarted(5000))
            return;
        QByteArray number;
        waitFor([&] {
            m_server.waitForReadyRead(100);
            number += m_server.readAllStandardOutput();
            return number.contains('\n') || m_server.state() != QProcess::Running;
        }, 15s);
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
                if (std::string(name) == title && XGetWindowAttributes(m_display, children[i], &attributes)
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

QProcess *startHost(const QString &program, const VirtualDisplay &display, QObject *owner)
{
    // A desktop session's runtime folder, so that Qt has nothing to warn about.
    static QTemporaryDir runtimeFolder;
    auto *host = new QProcess(owner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder.path());
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display.name()));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1"));
    host->setProcessEnvironment(environment);
    host->start(program, {QStringLiteral("--unknown-flag"), QStringLiteral("ignored")});
    return host;
}

TEST(Host, OpensTheWindowAt1280By720AndExitsWithZeroWhenItIsClosed)
{
    VirtualDisplay display;
    ASSERT_NE(display.display(), nullptr) << "Xvfb did not start";
    QObject owner;
    QProcess *host = startHost(QStringLiteral(FISCADESK_HOST_PATH), display, &owner);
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
    ASSERT_TRUE(QFile::copy(QStringLiteral(FISCADESK_HOST_PATH), copy));
    QDir(folder.path()).mkdir(QStringLiteral("data"));

    QObject owner;
    QProcess *host = startHost(copy, display, &owner);
    ASSERT_TRUE(host->waitForFinished(20000));
    EXPECT_EQ(host->exitCode(), 1);
    EXPECT_EQ(host->readAllStandardError(), "Failed to create view controller.\n");
    EXPECT_FALSE(display.findWindow("fiscadesk").has_value());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
