#pragma once

#include <filesystem>
#include <optional>
#include <string>

// A file written beside its final place under a temporary name (".NAME.partial-XXXXXX",
// owner-only), then put in place whole: synced to the disk, renamed over the final name, and
// the rename synced with its folder. Until then nothing is written at the final name, however
// the process ends; a PartialFile dropped before it is placed is removed. Failures throw
// std::runtime_error with a French text.
class PartialFile
{
public:
    explicit PartialFile(std::filesystem::path target);
    ~PartialFile();
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    void place();

    // The final name that a file of this name was the partial file of, or nothing when it is
    // not one: what a process that ended before placing its file left behind.
    static std::optional<std::string> targetOfPartial(const std::filesystem::path &file);

private:
    std::filesystem::path m_target;
    std::filesystem::path m_path;
    bool m_placed = false;
};

// fsync of a file or a folder (a folder's entries: a rename or a new name in it).
void syncToDisk(const std::filesystem::path &path);
