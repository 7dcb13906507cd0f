// Start-up of the real fiscadesk against a bare Qt Widgets window of the same size and title
// (startup_bare_window), run in turns on a private Xvfb display with a private session bus.
// The same window with one line of text (startup_text_window) runs in the same turns, as a
// reference without a target: what reading the font configuration, loading a font and shaping
// one line cost on this machine, which the bare window never does.
//
// Each run measures the time from just before exec to the program's top-level window being
// mapped (MapNotify on the root window, for a window of the child's _NET_WM_PID titled
// "fiscadesk") and the processor time its threads had used by then, then lets the program
// settle (first paint), reads its peak memory (VmHWM) and kills it. Prints the medians, the
// ratio fiscadesk/bare and the peak memory of each. On a busy machine the processor times
// are the steadier comparison.
//
//   bench_startup [--runs N] [--settle-ms MS] [--host PATH] [--bare PATH] [--text PATH]

#include "bench_report.h"
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Xlib's macros (None, Bool, Status...) clash with other headers: include it last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Starts three programs in turn, times each until its window appears, and compares their medians.
// Two helper daemons come first, because the display number and bus address they print go into the
// environment of every measured program. One X connection then watches the root window: each run
// empties its event queue, forks the program, waits for the matching map event, samples /proc
// while the process is alive, and kills it. The runs are gathered per program, reduced to
// summaries, and printed as ratios against the bare window. Any failure travels as an exception to
// main, which prints it and returns 1.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Both targets are inclusive upper bounds: a figure equal to its target still meets it.
constexpr double targetRatio = 1.3;
constexpr double targetPeakMiB = 32.0;
// Compared exactly with the window's name, so all three programs must give their window this title
// or their runs fail.
const char *const windowTitle = "fiscadesk";

struct Options
{
    int runs = 15;
    int settleMs = 300;
    std::string host = FISCADESK_HOST_PATH;
    std::string bare = FISCADESK_BARE_WINDOW_PATH;
    std::string text = FISCADESK_TEXT_WINDOW_PATH;
};

// Every option takes a value, so a name in last place is an error, even an unknown one. A value
// that std::stoi cannot read throws as well, and main reports it.
Options parseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (i + 1 >= argc)
            throw std::runtime_error("missing value after " + name);
        const std::string value = argv[++i];
        // At least one run is forced, `--runs 0` giving 1, because the median and the minimum and
        // maximum taken later need a non-empty list.
        if (name == "--runs")
            options.runs = std::max(1, std::stoi(value));
        else if (name == "--settle-ms")
            options.settleMs = std::max(0, std::stoi(value));
        else if (name == "--host")
            options.host = value;
        else if (name == "--bare")
            options.bare = value;
        else if (name == "--text")
            options.text = value;
        else
            throw std::runtime_error(
                "unknown option " + name
                + " (use --runs N, --settle-ms MS, --host PATH, --bare PATH, --text PATH)");
    }
    return options;
}

// Reads one line (without its end) from `fd` within `bound`; nullopt on time-out or end.
std::optional<std::string> readLine(int fd, std::chrono::milliseconds bound)
{
    std::string line;
    // The deadline is fixed once for the whole line, so a writer that sends its bytes slowly
    // cannot extend the wait.
    const auto end = Clock::now() + bound;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left <= 0ms)
            return std::nullopt;
        pollfd entry{fd, POLLIN, 0};
        // A time-out or an interrupted poll goes back to the top, where the time left decides
        // whether to give up.
        if (poll(&entry, 1, int(left.count())) <= 0)
            continue;
        char c;
        // Reading one byte at a time leaves whatever follows the newline unread in the descriptor.
        const ssize_t got = read(fd, &c, 1);
        if (got <= 0)
            return std::nullopt;
        if (c == '\n')
            return line;
        line += c;
    }
}

void silence(int fd)
{
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, fd);
        close(null);
    }
}

// A helper daemon (Xvfb, dbus-daemon) that writes one line, its address, on a pipe whose
// descriptor number is part of its command line (`{fd}` in an argument is replaced).
class Daemon
{
public:
    // Returns only once the daemon has written its line, so the line also serves as the signal
    // that it has started. Throws if none comes within 15 s.
    Daemon(const char *what, std::vector<std::string> arguments)
    {
        int ends[2];
        if (pipe(ends) != 0)
            throw std::runtime_error("pipe failed");
        // With a write end numbered 5, `--print-address={fd}` becomes `--print-address=5`. This
        // must come before the pointers below are taken, since replacing text may move a string's
        // storage.
        for (std::string &argument : arguments)
            if (const auto at = argument.find("{fd}"); at != std::string::npos)
                argument.replace(at, 4, std::to_string(ends[1]));
        std::vector<char *> argv;
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        m_pid = fork();
        if (m_pid == 0) {
            // Only the read end is closed here: the write end has to stay open across exec for the
            // daemon to write its line.
            close(ends[0]);
            silence(STDOUT_FILENO);
            silence(STDERR_FILENO);
            execvp(argv[0], argv.data());
            // Reached only if exec failed. _exit leaves without running the parent's exit handlers
            // or flushing its copied output buffers.
            _exit(127);
        }
        // Without this close the parent would itself keep the pipe open, and a daemon that died
        // early would be noticed only after the full 15 s instead of at once by end of file.
        close(ends[1]);
        const std::optional<std::string> line = m_pid > 0 ? readLine(ends[0], 15s) : std::nullopt;
        close(ends[0]);
        if (!line || line->empty()) {
            // The destructor does not run for an object whose constructor throws, so the child is
            // ended here.
            stop();
            throw std::runtime_error(std::string(what) + " did not start (is it installed?)");
        }
        m_line = *line;
    }

    ~Daemon() { stop(); }

    // A copy would signal and wait for the same process a second time.
    Daemon(const Daemon &) = delete;
    Daemon &operator=(const Daemon &) = delete;

    const std::string &line() const { return m_line; }

private:
    void stop()
    {
        // The guard matters: kill with -1 would signal every process the user may signal.
        // Resetting the pid afterwards makes a second call do nothing.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }

    pid_t m_pid = -1;
    std::string m_line;
};

struct Run
{
    double milliseconds = 0;
    double processorMs = 0;
    long peakKiB = 0;
};

// Runs programs one at a time on a display it borrows: the caller opens the connection, keeps it
// open while this object is used, and closes it.
class Bench
{
public:
    Bench(Display *display, std::string displayName, std::string busAddress,
          std::string runtimeFolder)
        : m_display(display), m_displayName(std::move(displayName)),
          m_busAddress(std::move(busAddress)), m_runtimeFolder(std::move(runtimeFolder))
    {
        // Asks for map events of the root's direct children. The sync makes sure the server has
        // handled the request before any program starts, so an early window is not missed.
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        XSync(m_display, False);
        m_pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
    }

    // Measures one start from fork to kill. The environment, arguments and log file are prepared
    // before the clock starts, so their cost stays out of the figure.
    Run run(const std::string &program, int settleMs)
    {
        drainEvents();
        std::vector<std::string> environment = childEnvironment();
        std::vector<char *> envp;
        for (std::string &entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string path = program;
        char *argv[] = {path.data(), nullptr};
        char errorLog[] = "/tmp/fiscadesk-startup-XXXXXX";
        const int log = mkstemp(errorLog);
        if (log < 0)
            throw std::runtime_error("cannot create a temporary file");
        // The file has no name from here on but lives while a descriptor is open, so nothing is
        // left in /tmp whichever way the run ends.
        unlink(errorLog);

        const Clock::time_point start = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            silence(STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
        if (pid < 0)
            throw std::runtime_error("fork failed");
        // Parent and child both set the group, since either may run first. The group must exist
        // before the kill below, and a failure here because the child has already called exec is
        // harmless.
        setpgid(pid, pid);

        const bool mapped = waitForMap(pid);
        const double elapsed =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // Taken before the settling pause, so that work done after the window was mapped adds as
        // little as possible.
        const double processor = processorMilliseconds(pid);
        if (mapped && settleMs > 0)
            usleep(useconds_t(settleMs) * 1000);
        // Must come before the kill: a process that has ended no longer shows its memory lines in
        // /proc.
        const long vmHwm = peakFromStatus(pid);

        // The negative pid addresses the whole process group, so helpers the program started in
        // that group end too.
        kill(-pid, SIGKILL);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        if (!mapped) {
            std::string errors(4096, '\0');
            // Reads from offset 0 explicitly, because the child's writes moved the file offset it
            // shares with this descriptor. A failed read gives -1, which becomes an empty text; at
            // most 4096 bytes are kept.
            errors.resize(std::max<ssize_t>(0, pread(log, errors.data(), errors.size(), 0)));
            close(log);
            throw std::runtime_error(
                program + " showed no window titled \"fiscadesk\" within 30 s\n" + errors);
        }
        close(log);
        // If no peak could be read from /proc, the kernel's resource usage for the reaped child
        // stands in; on Linux it is in KiB too.
        return {elapsed, processor, vmHwm > 0 ? vmHwm : long(usage.ru_maxrss)};
    }

private:
    std::vector<std::string> childEnvironment() const
    {
        // The trailing `=` makes each prefix match one whole variable name. All six are dropped
        // from the inherited environment and five are set again below; WAYLAND_DISPLAY stays
        // unset.
        static const char *const replaced[] = {
            "DISPLAY=",         "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=",
            "QT_QPA_PLATFORM=", "XDG_RUNTIME_DIR=", "QT_SCALE_FACTOR="};
        std::vector<std::string> environment;
        for (char **entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (std::none_of(std::begin(replaced), std::end(replaced),
                             [&](const char *name) { return text.rfind(name, 0) == 0; }))
                environment.push_back(text);
        }
        environment.push_back("DISPLAY=" + m_displayName);
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + m_busAddress);
        environment.push_back("QT_QPA_PLATFORM=xcb");
        environment.push_back("XDG_RUNTIME_DIR=" + m_runtimeFolder);
        // A fixed scale stops the user's own setting from changing the window sizes being
        // compared.
        environment.push_back("QT_SCALE_FACTOR=1");
        return environment;
    }

    // Drops events left from earlier runs, so the next wait does not query windows of programs
    // already killed. The sync first brings in whatever the server has still to send.
    void drainEvents()
    {
        XSync(m_display, False);
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
        }
    }

    // Both the pid and the title must match, so another window of the same program, or one without
    // the pid property, does not stop the clock.
    bool isTheWindow(Window window, pid_t pid)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        bool ours = false;
        if (XGetWindowProperty(m_display, window, m_pidAtom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &count, &after, &data)
                == Success
            && data) {
            // Xlib hands back 32-bit properties as an array of longs, even where a long has 64
            // bits, hence the cast to unsigned long rather than to a 32-bit type.
            ours = count == 1 && format == 32
                && pid_t(*reinterpret_cast<unsigned long *>(data)) == pid;
            XFree(data);
        }
        if (!ours)
            return false;
        char *name = nullptr;
        bool titled = false;
        if (XFetchName(m_display, window, &name) && name) {
            titled = std::strcmp(name, windowTitle) == 0;
            XFree(name);
        }
        return titled;
    }

    // Gives true at the matching map event, false if the program ends first or 30 s pass. The
    // caller still has to kill and reap the child in each case.
    bool waitForMap(pid_t pid)
    {
        const auto end = Clock::now() + 30s;
        while (Clock::now() < end) {
            // Events are emptied before polling, because those Xlib has already read into its
            // queue no longer make the socket readable.
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == MapNotify && isTheWindow(event.xmap.window, pid))
                    return true;
            }
            siginfo_t exited{};
            // WNOWAIT leaves an ended child unreaped, so its pid cannot be reused before run kills
            // the group and collects the status. With WNOHANG the call also succeeds when nothing
            // has ended, and si_pid is then 0, hence the second test.
            if (waitid(P_PID, id_t(pid), &exited, WEXITED | WNOHANG | WNOWAIT) == 0
                && exited.si_pid == pid)
                return false;
            pollfd entry{ConnectionNumber(m_display), POLLIN, 0};
            // Wakes at once for X traffic, and at least every 20 ms to notice a program that has
            // exited.
            poll(&entry, 1, 20);
        }
        return false;
    }

    // The time on a processor of every thread of `pid` still running (schedstat, in
    // nanoseconds): a thread that has already ended, such as the host's font warm-up, is not
    // counted.
    static double processorMilliseconds(pid_t pid)
    {
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        double total = 0;
        if (DIR *folder = opendir(tasks.c_str())) {
            while (const dirent *entry = readdir(folder)) {
                if (entry->d_name[0] == '.')
                    continue;
                std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
                double nanoseconds = 0;
                // The first field is the time spent running: 5000000 ns adds 5 ms. A thread that
                // ends between listing and opening fails the read and adds nothing.
                if (schedstat >> nanoseconds)
                    total += nanoseconds / 1e6;
            }
            closedir(folder);
        }
        return total;
    }

    static long peakFromStatus(pid_t pid)
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        // Skips the six characters of `VmHWM:`; strtol then passes over the blanks and stops
        // before the unit, so `VmHWM:   31744 kB` gives 31744. Gives 0 if the line is absent,
        // which makes run use its fallback.
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0)
                return std::strtol(line.c_str() + 6, nullptr, 10);
        return 0;
    }

    Display *m_display;
    std::string m_displayName;
    std::string m_busAddress;
    std::string m_runtimeFolder;
    Atom m_pidAtom = 0;
};

// Takes a copy, since it sorts, and needs at least one value. Fifteen values give the eighth; 10,
// 20, 30, 40 give (20 + 30) / 2 = 25.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Summary
{
    double medianMs, minMs, maxMs, processorMs, peakMiB;
};

// Each median is taken on its own, so the figures of one summary may come from different runs.
// Peaks turn from KiB to MiB here: 31744 becomes 31.0.
Summary summarise(const std::vector<Run> &runs)
{
    std::vector<double> times, processor, peaks;
    for (const Run &run : runs) {
        times.push_back(run.milliseconds);
        processor.push_back(run.processorMs);
        peaks.push_back(double(run.peakKiB) / 1024.0);
    }
    return {median(times), *std::min_element(times.begin(), times.end()),
            *std::max_element(times.begin(), times.end()), median(processor), median(peaks)};
}

} // namespace

int main(int argc, char **argv)
{
    try {
        const Options options = parseOptions(argc, argv);
        // Checked before anything is started, so a missing program is reported at once rather than
        // as a window that never appeared.
        for (const std::string &program : {options.host, options.bare, options.text})
            if (access(program.c_str(), X_OK) != 0)
                throw std::runtime_error(program + " is not an executable (build it first)");

        // mkdtemp makes the folder accessible to its owner only, as XDG_RUNTIME_DIR requires.
        char runtimeFolder[] = "/tmp/fiscadesk-startup-runtime-XXXXXX";
        if (!mkdtemp(runtimeFolder))
            throw std::runtime_error("cannot create a runtime folder");

        // With -displayfd the server picks a free display number itself and writes only that
        // number, so other X servers on the machine do not clash with it; the colon is added
        // below.
        Daemon xvfb(
            "Xvfb",
            {"Xvfb", "-displayfd", "{fd}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
        Daemon bus("dbus-daemon",
                   {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address={fd}"});
        const std::string displayName = ":" + xvfb.line();
        Display *display = XOpenDisplay(displayName.c_str());
        if (!display)
            throw std::runtime_error("cannot open the Xvfb display " + displayName);

        Bench bench(display, displayName, bus.line(), runtimeFolder);
        // One unmeasured run of each fills the file cache and the font cache.
        bench.run(options.host, 0);
        bench.run(options.bare, 0);
        bench.run(options.text, 0);
        std::vector<Run> host, bare, text;
        for (int i = 0; i < options.runs; ++i) {
            // Taking the three programs in turn spreads a change in the machine's load over all of
            // them instead of over one.
            host.push_back(bench.run(options.host, options.settleMs));
            bare.push_back(bench.run(options.bare, options.settleMs));
            text.push_back(bench.run(options.text, options.settleMs));
            // Progress goes to stderr, rewriting one line, and keeps the report on stdout clean.
            std::fprintf(stderr, "\rrun %d/%d", i + 1, options.runs);
        }
        std::fputs("\n", stderr);
        // Closed while Xvfb still runs: the daemons are stopped only when this block is left, the
        // bus first and then the display server.
        XCloseDisplay(display);
        rmdir(runtimeFolder);

        const Summary h = summarise(host);
        const Summary b = summarise(bare);
        const Summary t = summarise(text);
        std::printf(
            "Start-up, exec to window mapped, %d interleaved runs each (Xvfb, session bus)\n",
            options.runs);
        std::printf("%-16s %10s %10s %10s %14s %14s\n", "", "median", "min", "max", "processor",
                    "peak memory");
        for (const auto &[name, summary] :
             {std::pair{"fiscadesk", h}, std::pair{"bare Qt window", b},
              std::pair{"one line of text", t}})
            std::printf("%-16s %7.1f ms %7.1f ms %7.1f ms %11.1f ms %10.1f MiB\n", name,
                        summary.medianMs, summary.minMs, summary.maxMs, summary.processorMs,
                        summary.peakMiB);
        // Medians of 240 ms and 200 ms give 1.20, within the target.
        const double ratio = h.medianMs / b.medianMs;
        std::printf("ratio fiscadesk/bare   %.2fx (target <= %.1fx)%s; processor time %.2fx\n",
                    ratio, targetRatio, ratio <= targetRatio ? "" : "  NOT MET",
                    h.processorMs / b.processorMs);
        std::printf("reference: the window with one line of text/bare %.2fx, fiscadesk/it %.2fx; "
                    "processor time %.2fx and %.2fx\n",
                    t.medianMs / b.medianMs, h.medianMs / t.medianMs, t.processorMs / b.processorMs,
                    h.processorMs / t.processorMs);
        std::printf("fiscadesk peak memory  %.1f MiB (target <= %.0f MiB)%s\n", h.peakMiB,
                    targetPeakMiB, h.peakMiB <= targetPeakMiB ? "" : "  NOT MET");
        reportFigure("start-up: time to the mapped window against a bare window", ratio, "x",
                     Target::atMost, targetRatio);
        reportFigure("start-up: peak memory", h.peakMiB, "MiB", Target::atMost, targetPeakMiB);
        // A missed target shows in the report but does not change this return value; 1 is for runs
        // that could not be completed.
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "\nbench_startup: %s\n", error.what());
        return 1;
    }
}
