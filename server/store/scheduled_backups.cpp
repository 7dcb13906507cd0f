#include "store/scheduled_backups.h"

#include "core/clock.h"
#include "core/partial_file.h"
#include "store/backup.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using SystemClock = std::chrono::system_clock;

namespace {

constexpr std::string_view namePrefix = "fiscadesk-";
constexpr std::string_view nameSuffix = ".sqlite3";

std::string backupName(std::int64_t epochSeconds)
{
    return std::string(namePrefix) + compactUtc(epochSeconds) + std::string(nameSuffix);
}

// The moment a scheduled backup of this name was made; nothing for any other name.
std::optional<std::int64_t> backupMoment(const std::string &name)
{
    if (name.size() <= namePrefix.size() + nameSuffix.size() || !name.starts_with(namePrefix)
        || !name.ends_with(nameSuffix))
        return std::nullopt;
    return parseCompactUtc(std::string_view(name).substr(
        namePrefix.size(), name.size() - namePrefix.size() - nameSuffix.size()));
}

// The folder's scheduled backups, oldest first.
std::vector<fs::path> scheduledBackups(const fs::path &folder)
{
    std::vector<fs::path> found;
    for (const auto &entry : fs::directory_iterator(folder))
        if (backupMoment(entry.path().filename().string()) && entry.is_regular_file())
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

void log(const std::string &line) { std::fprintf(stderr, "fiscadesk-server: %s\n", line.c_str()); }

} // namespace

ScheduledBackups::ScheduledBackups(fs::path store, BackupSchedule schedule)
    : m_store(std::move(store)), m_schedule(std::move(schedule)), m_thread([this] { run(); })
{}

ScheduledBackups::~ScheduledBackups()
{
    stop();
    m_thread.join();
}

void ScheduledBackups::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
}

void ScheduledBackups::run()
{
    removeLeftovers();
    // Within one period from now, whatever the clock said when the newest was made.
    auto due = std::chrono::steady_clock::now();
    if (const auto newest = newestBackup())
        due += std::clamp(std::chrono::duration_cast<SystemClock::duration>(
                              *newest + m_schedule.period - SystemClock::now()),
                          SystemClock::duration::zero(),
                          std::chrono::duration_cast<SystemClock::duration>(m_schedule.period));
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_until(lock, due, [this] { return m_stopping.load(); })) {
        lock.unlock();
        backUpOnce();
        lock.lock();
        due = std::max(due + m_schedule.period, std::chrono::steady_clock::now());
    }
}

void ScheduledBackups::backUpOnce()
{
    const auto started = std::chrono::steady_clock::now();
    const auto target = m_schedule.folder / backupName(nowSeconds());
    std::string failure;
    try {
        fs::create_directories(m_schedule.folder);
        backUpStore(m_store, target, [this] { return m_stopping.load(); });
    } catch (const fs::filesystem_error &error) {
        failure = error.path1().string() + " : " + error.code().message();
    } catch (const std::exception &error) {
        failure = error.what();
    }
    if (!failure.empty()) {
        if (!m_stopping)
            log("la sauvegarde planifiée " + target.string() + " a échoué : " + failure
                + " ; nouvel essai à la prochaine période");
        return;
    }
    char took[32];
    std::snprintf(
        took, sizeof took, "%.1f s",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    log("sauvegarde planifiée " + target.string() + " faite en " + took);
    try {
        removeBeyondKeep();
    } catch (const std::exception &error) {
        log("les anciennes sauvegardes de " + m_schedule.folder.string()
            + " n'ont pas pu être enlevées : " + error.what());
    }
}

void ScheduledBackups::removeLeftovers() const
{
    // Left by a process that ended during a backup: never placed, never to be.
    try {
        if (!fs::exists(m_schedule.folder))
            return;
        for (const auto &entry : fs::directory_iterator(m_schedule.folder))
            if (const auto target = PartialFile::targetOfPartial(entry.path());
                target && backupMoment(*target))
                fs::remove(entry.path());
    } catch (const fs::filesystem_error &error) {
        log("les restes d'une sauvegarde interrompue dans " + m_schedule.folder.string()
            + " n'ont pas pu être enlevés : " + error.code().message());
    }
}

void ScheduledBackups::removeBeyondKeep() const
{
    const auto backups = scheduledBackups(m_schedule.folder);
    const auto excess = backups.size() > static_cast<std::size_t>(m_schedule.keep)
        ? backups.size() - static_cast<std::size_t>(m_schedule.keep)
        : 0;
    for (std::size_t i = 0; i < excess; ++i)
        fs::remove(backups[i]);
}

std::optional<SystemClock::time_point> ScheduledBackups::newestBackup() const
{
    try {
        const auto backups = scheduledBackups(m_schedule.folder);
        if (backups.empty())
            return std::nullopt;
        return SystemClock::time_point(
            std::chrono::seconds(*backupMoment(backups.back().filename().string())));
    } catch (const fs::filesystem_error &) {
        return std::nullopt; // no folder yet: the first backup makes it
    }
}
