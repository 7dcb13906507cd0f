// The invoice history with 10 000 invoices loaded: the time to append a page of 20 and redraw,
// from the moment the page reaches the list (its model is told of the new rows) to the end of
// the frame that draws them, with the rows laid out again; then, for reference, the same from
// the server's answer leaving the socket (the HTTP client and the JSON decoding included). And
// the memory that the open history holds above the idle program. Targets on a 2-core machine:
// under 1 ms per page and under 25 MB.
//
// The server is a plain socket on threads of its own that answers each page of a listing of
// 11 000 invoices shaped as the local server stores them; its timestamp is taken when an answer
// is written, whatever the client's event loop is doing. Each page is asked for with the list
// scrolled to its end, as a user does. Offscreen unless QT_QPA_PLATFORM says otherwise.
//
// bench_invoice_history [--runs N]

#include "bench_report.h"
#include "model/json.h"
#include "screens/invoice_history/invoice_history_screen.h"
#include "screens/invoice_history/invoice_history_screen_state.h"
#include "screens/invoice_history/invoice_list_model.h"
#include "screens/invoice_history/invoice_list_view.h"
#include "ui/navigator.h"
#include "ui/pull_refresh_area.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int perPage = 20;
constexpr int totalInvoices = 11000;
constexpr int loadedBeforeMeasuring = 10000;

// One invoice as the local server stores it: the request, the authority's figures and, for
// most, the confirmation.
std::string invoice(int id)
{
    static const char *const statuses[] = {"confirmed", "confirmed", "confirmed", "cancelled",
                                           "awaiting_confirmation"};
    const std::string status = statuses[id % 5];
    const std::string uid = "a1f3c9e2-5b7d-4c1e-9f2a-" + std::to_string(100000000000LL + id);
    const long long transport = 14000 + 1000LL * (id % 97);
    const long long total = 104000 + transport;
    Json record = {
        {"id", id},
        {"type", "FV"},
        {"status", status},
        {"createdAt", "2026-03-01T10:00:00Z"},
        {"confirmedAt", status == "confirmed" ? Json("2026-03-01T10:01:00Z") : Json()},
        {"companyName", "Entreprise Démo"},
        {"ifu", "3201234567890"},
        {"dgiUid", uid},
        {"estimatedTotal", total},
        {"dgiTotal", total},
        {"reconciliation",
         {{"estimatedTotal", total}, {"dgiTotal", total}, {"mismatches", Json::array()}}},
        {"request",
         {{"type", "FV"},
          {"ifu", "3201234567890"},
          {"operator", {{"name", "Opératrice Démo"}}},
          {"items",
           {{{"name", "Ciment CPJ 35 (sac de 50 kg)"},
             {"code", "CIM-35"},
             {"price", 5200},
             {"quantity", 20.0},
             {"taxGroup", "B"}},
            {{"name", "Transport et livraison"},
             {"price", transport},
             {"quantity", 1.0},
             {"taxGroup", "A"}}}},
          {"payment", {{{"name", "ESPECES"}, {"amount", total}}}},
          {"client", {{"name", "Société Béninoise de Construction"}, {"ifu", "3202300012345"}}}}},
        {"dgiResponses",
         {{"submission",
           {{"uid", uid},
            {"taa", transport},
            {"tab", 104000},
            {"tac", 0},
            {"tad", 0},
            {"tae", 0},
            {"taf", 0},
            {"hab", 88136},
            {"vab", 15864},
            {"had", 0},
            {"vad", 0},
            {"ts", 0},
            {"aib", 0},
            {"total", total}}}}},
    };
    if (status == "confirmed")
        record["dgiResponses"]["confirmation"] = {
            {"codeMECeFDGI", "TESTK7PQ4M2X9RZA" + std::to_string(10000000 + id)},
            {"counters", std::to_string(id) + "/" + std::to_string(id) + " FV"},
            {"nim", "SIM4567890"},
            {"dateTime", "01/03/2026 10:01:00"},
            {"qrCode",
             "F;SIM4567890;TESTK7PQ4M2X9RZA" + std::to_string(10000000 + id)
                 + ";3201234567890;20260301100100"}};
    return record.dump();
}

std::string pageBody(int page)
{
    std::string body = R"({"data":[)";
    const int first = (page - 1) * perPage;
    for (int i = first; i < std::min(first + perPage, totalInvoices); ++i) {
        if (i > first)
            body += ',';
        body += invoice(totalInvoices - i);
    }
    const int pages = (totalInvoices + perPage - 1) / perPage;
    return body + R"(],"pagination":{"page":)" + std::to_string(page) + R"(,"perPage":20,"total":)"
        + std::to_string(totalInvoices) + R"(,"totalPages":)" + std::to_string(pages) + "}}";
}

// Answers GET /api/v1/invoices?page=N on 127.0.0.1 with page N, and notes when each answer
// was written.
class PageServer
{
public:
    PageServer()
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

    ~PageServer()
    {
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        m_thread.join();
        // The connections the client kept open end here, and their threads with them.
        for (const int connection : m_connections)
            ::shutdown(connection, SHUT_RDWR);
        for (std::thread &thread : m_connectionThreads)
            thread.join();
        for (const int connection : m_connections)
            ::close(connection);
    }

    int port() const { return m_port; }
    Clock::time_point lastAnswer() const
    {
        return Clock::time_point(Clock::duration(m_lastAnswer.load()));
    }

private:
    void serve()
    {
        for (;;) {
            const int connection = ::accept(m_socket, nullptr, nullptr);
            if (connection < 0)
                return;
            m_connections.push_back(connection);
            m_connectionThreads.emplace_back([this, connection] { answer(connection); });
        }
    }

    void answer(int connection)
    {
        std::string request;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(connection, buffer, sizeof buffer);
            if (got <= 0)
                break;
            request.append(buffer, size_t(got));
            const size_t end = request.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            const size_t at = request.find("page=");
            const int page = at == std::string::npos ? 1 : std::atoi(request.c_str() + at + 5);
            const std::string body = pageBody(page);
            const std::string answer =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                + std::to_string(body.size()) + "\r\n\r\n" + body;
            for (size_t sent = 0; sent < answer.size();) {
                const ssize_t wrote =
                    ::write(connection, answer.data() + sent, answer.size() - sent);
                if (wrote <= 0)
                    break;
                sent += size_t(wrote);
            }
            m_lastAnswer = Clock::now().time_since_epoch().count();
            request.erase(0, end + 4);
        }
    }

    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
    // Written by the accepting thread only, read once it has ended.
    std::vector<int> m_connections;
    std::vector<std::thread> m_connectionThreads;
    std::atomic<Clock::rep> m_lastAnswer{0};
};

// A field of /proc/self/status, in kB.
long statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

class Bottom : public Screen
{};

// Runs the event loop until `done` holds, waking as soon as an event arrives (QTest::qWaitFor
// sleeps 10 ms between its rounds, which would be counted here). False after 30 s.
bool runUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(30000);
    QTimer heartbeat;
    heartbeat.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Notes when the frame that paints the watched widget has been drawn: a zero timer started
// from its paint event fires once the whole frame is done.
class FrameWatch : public QObject
{
public:
    bool armed = false;
    std::optional<Clock::time_point> at;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (armed && event->type() == QEvent::Paint) {
            armed = false;
            QTimer::singleShot(0, this, [this] { at = Clock::now(); });
        }
        return false;
    }
};

double millisBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyApplicationTheme(app);
    // bench_invoice_history [--runs N]: the number of pages appended and timed (40, at most 50).
    const QStringList arguments = app.arguments();
    const qsizetype runsAt = arguments.indexOf(QStringLiteral("--runs"));
    const int runs = runsAt > 0 ? std::clamp(arguments.value(runsAt + 1).toInt(), 1, 50) : 40;

    PageServer server;
    const QString baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(server.port());

    Navigator root;
    root.resize(1280, 720);
    root.push(new Bottom);
    root.show();
    QTest::qWait(200);
    const long idleKb = statusKb("VmRSS:");

    auto *screen = new InvoiceHistoryScreen(Json::object(), baseUrl, QStringLiteral("tok"));
    root.push(screen);
    InvoiceHistoryScreenState *state = screen->state();
    InvoiceListView *list = screen->listView();
    PullRefreshArea *column = screen->listColumn();
    auto *more = screen->findChild<QPushButton *>(QStringLiteral("load-more-button"));
    const auto settled = [&] { return !state->loading() && !state->loadingMore(); };
    if (!runUntil(settled)) {
        std::fprintf(stderr, "the first page did not load\n");
        return 1;
    }
    while (state->invoiceCount() < loadedBeforeMeasuring) {
        more->click();
        if (!runUntil(settled) || state->errorMessage()) {
            std::fprintf(stderr, "a page did not load: %s\n",
                         qPrintable(state->errorMessage().value_or(QString())));
            return 1;
        }
    }
    QTest::qWait(200);
    const long loadedKb = statusKb("VmRSS:");

    // Each page is asked for from the bottom of the list, as a user does with "Charger plus".
    // The list starts appending when its model is told of the new rows.
    std::optional<Clock::time_point> handedOver;
    FrameWatch frame;
    list->viewport()->installEventFilter(&frame);
    QObject::connect(screen->listModel(), &QAbstractItemModel::rowsAboutToBeInserted, [&] {
        handedOver = Clock::now();
        frame.armed = true;
    });
    std::vector<double> appending, total, bareFrame;
    for (int run = 0; run < runs; ++run) {
        column->verticalScrollBar()->setValue(column->verticalScrollBar()->maximum());
        QTest::qWait(50);
        handedOver.reset();
        frame.at.reset();
        const int before = state->invoiceCount();
        more->click();
        if (!runUntil([&] { return frame.at.has_value(); })
            || state->invoiceCount() != before + perPage
            || screen->listModel()->cardCount() != before + perPage) {
            std::fprintf(stderr, "the page was not appended and drawn\n");
            return 1;
        }
        appending.push_back(millisBetween(*handedOver, *frame.at));
        total.push_back(millisBetween(server.lastAnswer(), *frame.at));

        // For comparison, a frame of the same list with nothing new in it.
        QTest::qWait(50);
        frame.at.reset();
        frame.armed = true;
        const Clock::time_point asked = Clock::now();
        list->viewport()->update();
        if (!runUntil([&] { return frame.at.has_value(); }))
            return 1;
        bareFrame.push_back(millisBetween(asked, *frame.at));
    }

    std::printf("invoice history, %d invoices loaded, %d appended pages of %d (%s platform)\n",
                loadedBeforeMeasuring, runs, perPage, qPrintable(QGuiApplication::platformName()));
    std::printf("  a page handed to the list to its frame drawn: median %.2f ms, min %.2f ms,"
                " max %.2f ms (target < 1 ms)\n",
                median(appending), *std::min_element(appending.begin(), appending.end()),
                *std::max_element(appending.begin(), appending.end()));
    std::printf("    of which a frame of the list alone, nothing appended: median %.2f ms\n",
                median(bareFrame));
    std::printf("  the answer leaving the server to that frame, HTTP client and JSON decoding"
                " included: median %.2f ms\n",
                median(total));
    std::printf(
        "  memory above the idle program with %d invoices loaded: %.1f MB (target < 25 MB)\n",
        loadedBeforeMeasuring, (loadedKb - idleKb) / 1024.0);
    reportFigure("invoice history: a page appended and drawn, median", median(appending), "ms",
                 Target::below, 1);
    reportFigure("invoice history: memory with the invoices loaded", (loadedKb - idleKb) / 1024.0,
                 "MB", Target::below, 25);
    return 0;
}
