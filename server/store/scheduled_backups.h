#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

struct BackupSchedule
{
    std::filesystem::path folder;
    std::chrono::milliseconds period;
    int keep = 1;
};

// Backs the store up into the schedule's folder at its period, on a thread of its own, never a
// request's: "fiscadesk-20240305T090744Z.sqlite3", named after the moment (UTC) it was made so
// that names sort by age. After each backup the oldest beyond `keep` are removed. The first is
// made one period after the newest already in the folder (at once when there is none, or it is
// overdue), so that restarts do not put backups off. A failure (the folder missing or full...)
// is logged and tried again at the next period: the service goes on regardless. The folder is
// this store's alone: its other backups are rotated with the new ones.
class ScheduledBackups
{
public:
    ScheduledBackups(std::filesystem::path store, BackupSchedule schedule);
    // Stops, as stop() does, and waits for the thread.
    ~ScheduledBackups();
    ScheduledBackups(const ScheduledBackups &) = delete;
    ScheduledBackups &operator=(const ScheduledBackups &) = delete;

    // From any thread: a backup under way is dropped, and no other starts.
    void stop();

private:
    void run();
    void backUpOnce();
    void removeLeftovers() const;
    void removeBeyondKeep() const;
    std::optional<std::chrono::system_clock::time_point> newestBackup() const;

    const std::filesystem::path m_store;
    const BackupSchedule m_schedule;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
