#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class DataFolder;

// The company and the user that the server benchmarks log in as.
inline constexpr const char *benchIfu = "3201234567890";
inline constexpr const char *benchEmail = "bench@fiscadesk.example";
inline constexpr const char *benchPassword = "bench-password";

// Adds them to the data folder.
void addBenchAccount(DataFolder &data);

struct LoadFigures
{
    long requests = 0;
    long failures = 0;
    double seconds = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    double maxMs = 0;
};

// Runs `request` from `connections` threads, each with its own keep-alive client on
// 127.0.0.1:port, for `perConnection` requests after `warmUp` unmeasured ones (fewer when
// `until`, given, says to stop first). `request` gets the client and a running number and says
// whether the answer was the expected one.
LoadFigures runLoad(int port, int connections, int warmUp, int perConnection,
                    const std::function<bool(httplib::Client &, long)> &request,
                    const std::function<bool()> &until = {});

// The figures of latencies measured one by one (in ms), over `seconds`.
LoadFigures loadFigures(std::vector<double> latencies, long failures, double seconds);

void printFigures(const std::string &name, const LoadFigures &figures);

// A line of /proc/PID/status in MiB ("VmRSS", "VmHWM").
double statusMebibytes(int pid, const std::string &field);
