// Opening the client directory on a server answer of 5 000 clients: the time from the answer
// leaving the server to the first frame of the list drawn, and the memory that the open
// directory holds above the idle program. Target on a 2-core machine: under 150 ms and 20 MB.
//
// The server is a plain socket on its own thread, so that its timestamp is taken when the
// answer is written, whatever the client's event loop is doing.

#include "bench_report.h"
#include "screens/clients/client_list_model.h"
#include "screens/clients/client_list_view.h"
#include "screens/clients/client_management_screen.h"
#include "screens/clients/client_management_screen_state.h"
#include "ui/navigator.h"
#include "ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int clientCount = 5000;
// An odd number of runs puts the median on a real sample: with 15 sorted times it is the one at
// index 7.
constexpr int runs = 15;

// Builds the whole answer once, before the server starts, so that generating it costs nothing in
// the measured time. Client i=0 gets id 1, ifu 3201000000000 and contact +229 97 100000; the
// addresses repeat in cycles of 97 quarters and 10 towns.
std::string clientsBody()
{
    static const char *const towns[] = {"Cotonou",    "Porto-Novo", "Parakou", "Abomey",  "Bohicon",
                                        "Natitingou", "Lokossa",    "Ouidah",  "Djougou", "Kandi"};
    std::string body = R"({"data":[)";
    for (int i = 0; i < clientCount; ++i) {
        if (i)
            body += ',';
        body += R"({"id":)" + std::to_string(i + 1) + R"(,"name":"Établissements Client )"
            + std::to_string(i) + R"(","ifu":")" + std::to_string(3201000000000LL + i)
            + R"(","contact":"+229 97 )" + std::to_string(100000 + i) + R"(","address":"Quartier )"
            + std::to_string(i % 97) + ", " + towns[i % 10]
            + R"(","createdAt":"2026-03-01T10:00:00Z","updatedAt":"2026-03-01T10:00:00Z"})";
    }
    return body + "]}";
}

// Answers every request on 127.0.0.1 with `body`, and notes when each answer was written.
class AnswerServer
{
public:
    // The port is left at zero, so the system picks a free one and getsockname reads it back. The
    // thread starts last, once the socket listens and the port is known.
    explicit AnswerServer(std::string body) : m_body(std::move(body))
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(m_socket, 16) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            qFatal("cannot listen on a loopback port");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }

    // The shutdown makes a waiting accept fail, which is what ends serve(); without it the join
    // would wait on a thread still blocked there.
    ~AnswerServer()
    {
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        m_thread.join();
    }

    int port() const { return m_port; }
    Clock::time_point lastAnswer() const
    {
        // The atomic holds the clock's raw tick count, turned back here into a time of the same
        // clock. Before the first answer it is the clock's epoch.
        return Clock::time_point(Clock::duration(m_lastAnswer.load()));
    }

private:
    // Takes one connection at a time and keeps it for further requests until the peer closes it or
    // a read fails.
    void serve()
    {
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
            + std::to_string(m_body.size()) + "\r\n\r\n";
        for (;;) {
            const int connection = ::accept(m_socket, nullptr, nullptr);
            if (connection < 0)
                return;
            std::string request;
            char buffer[4096];
            while (true) {
                const ssize_t got = ::read(connection, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                request.append(buffer, size_t(got));
                // A request may arrive over several reads, so the bytes gather until the blank
                // line that ends the headers. The path is not looked at.
                if (request.find("\r\n\r\n") != std::string::npos) {
                    const std::string answer = head + m_body;
                    // A write may take only part of a large answer, so it goes on from the first
                    // byte not yet sent.
                    for (size_t sent = 0; sent < answer.size();) {
                        const ssize_t wrote =
                            ::write(connection, answer.data() + sent, answer.size() - sent);
                        if (wrote <= 0)
                            break;
                        sent += size_t(wrote);
                    }
                    // Stamped once the last write has returned, so copying and sending the answer
                    // are not counted.
                    m_lastAnswer = Clock::now().time_since_epoch().count();
                    request.clear();
                }
            }
            ::close(connection);
        }
    }

    std::string m_body;
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
    // Written by the server thread and read by the main thread, hence atomic.
    std::atomic<Clock::rep> m_lastAnswer{0};
};

// A field of /proc/self/status, in kB.
long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // For "VmRSS:", a line such as "VmRSS:   51234 kB" loses its name, is trimmed to "51234 kB"
    // and gives 51234.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Notes the first paint of a widget.
class FirstPaint : public QObject
{
public:
    std::optional<Clock::time_point> at;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // A filter sees the event before the widget does, so the time is taken as painting begins.
        // Later paints leave it unchanged.
        if (event->type() == QEvent::Paint && !at)
            at = Clock::now();
        // Returning true would swallow the event and the list would never be painted.
        return false;
    }
};

class Bottom : public Screen
{};

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform when constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyApplicationTheme(app);

    // Declared before the navigator, so it is destroyed after it and outlives the screens' window.
    AnswerServer server(clientsBody());
    const QString baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.port());

    Navigator root;
    root.resize(1280, 720);
    root.push(new Bottom);
    root.show();
    // Lets the empty window be shown and settle, so that its own cost falls into the idle figure.
    QTest::qWait(200);
    const long idleKb = statusKb("VmRSS:");

    std::vector<double> millis;
    long firstOpenKb = 0;
    for (int run = 0; run < runs; ++run) {
        auto *screen = new ClientManagementScreen(baseUrl, QStringLiteral("tok"), false);
        FirstPaint paint;
        // Installed before the screen is pushed, so that its first paint cannot be missed.
        screen->listView()->viewport()->installEventFilter(&paint);
        root.push(screen);
        // The row count rejects a run whose first paint came without the full list, such as after
        // a failed load.
        if (!QTest::qWaitFor([&] { return paint.at.has_value(); }, 30000)
            || screen->listModel()->rowCount() != clientCount) {
            std::fprintf(stderr, "the list was not drawn (rows: %d)\n",
                         screen->listModel()->rowCount());
            return 1;
        }
        millis.push_back(
            std::chrono::duration<double, std::milli>(*paint.at - server.lastAnswer()).count());
        // Read while the first directory is still open; later runs would also count memory kept
        // from earlier openings.
        if (run == 0)
            firstOpenKb = statusKb("VmRSS:");
        // Done before the pop, while the view is certain to exist, and before the filter goes out
        // of scope.
        screen->listView()->viewport()->removeEventFilter(&paint);
        root.pop();
        // Runs the event loop so that work left by the closing is not counted in the next opening.
        QTest::qWait(50);
    }
    const long afterKb = statusKb("VmRSS:");

    std::sort(millis.begin(), millis.end());
    std::printf("client directory, %d clients, %d runs (%s platform)\n", clientCount, runs,
                qPrintable(QGuiApplication::platformName()));
    std::printf(
        "  answer to first frame of the list: median %.1f ms, min %.1f ms, max %.1f ms (target < 150 ms)\n",
        millis[millis.size() / 2], millis.front(), millis.back());
    std::printf(
        "  memory above the idle program with the directory open: %.1f MB (target < 20 MB)\n",
        (firstOpenKb - idleKb) / 1024.0);
    std::printf("  memory above the idle program after %d openings and closings: %.1f MB\n", runs,
                (afterKb - idleKb) / 1024.0);
    reportFigure("client directory: answer to first frame, median", millis[millis.size() / 2], "ms",
                 Target::below, 150);
    reportFigure("client directory: memory when open", (firstOpenKb - idleKb) / 1024.0, "MB",
                 Target::below, 20);
    // Zero means that the measurements were completed; whether the targets are met is told only by
    // the RESULT lines.
    return 0;
}
