/*
 * Creates an empty temporary file in the target's folder, lets the caller fill it through path(),
 * and moves it to its final name in place(). The destructor removes the file unless the rename
 * succeeded. targetOfPartial() reads the naming pattern backwards, so it depends on the same mark
 * and suffix length as the constructor.
 */
#include "core/partial_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

constexpr std::string_view partialMark = ".partial-";
constexpr std::size_t uniqueLength = 6; // mkstemp's XXXXXX

[[noreturn]] void fail(const std::string &what, const std::filesystem::path &path, int error)
{
    throw std::runtime_error(what + " " + path.string() + " : " + std::strerror(error));
}

} // namespace

PartialFile::PartialFile(std::filesystem::path target) : m_target(std::filesystem::absolute(target))
{
    // Same folder as the target, because rename cannot cross file systems.
    auto pattern = (m_target.parent_path()
                    / ("." + m_target.filename().string() + std::string(partialMark) + "XXXXXX"))
                       .string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        fail("impossible de créer un fichier dans", m_target.parent_path(), errno);
    ::close(fd);
    // mkstemp has replaced the X's in pattern with the name it created.
    m_path = pattern;
}

PartialFile::~PartialFile()
{
    if (!m_placed)
        ::unlink(m_path.c_str());
}

void PartialFile::place()
{
    // Contents first: a crash after the rename must not leave the final name on unwritten data.
    syncToDisk(m_path);
    if (::rename(m_path.c_str(), m_target.c_str()) != 0)
        fail("impossible de renommer en", m_target, errno);
    // Set before the folder is synced: if that throws, the temporary name is already gone.
    m_placed = true;
    syncToDisk(m_target.parent_path());
}

std::optional<std::string> PartialFile::targetOfPartial(const std::filesystem::path &file)
{
    const auto name = file.filename().string();
    // For ".a.db.partial-Ab12Cd", 20 characters, mark is 20 - 6 - 9 = 5, and the name returned is
    // "a.db".
    const auto mark = name.size() > 1 + partialMark.size() + uniqueLength
        ? name.size() - uniqueLength - partialMark.size()
        : std::string::npos;
    if (mark == std::string::npos || name[0] != '.'
        || name.compare(mark, partialMark.size(), partialMark) != 0)
        return std::nullopt;
    return name.substr(1, mark - 1);
}

void syncToDisk(const std::filesystem::path &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("impossible d'ouvrir", path, errno);
    const bool synced = ::fsync(fd) == 0;
    // Kept before close, which may change errno.
    const int error = errno;
    ::close(fd);
    if (!synced)
        fail("impossible d'écrire sur le disque", path, error);
}
