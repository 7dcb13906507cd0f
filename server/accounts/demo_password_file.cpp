/*
 * Keeps one password as a single line of text in a file under the data folder. Writing goes
 * through a PartialFile, so the target changes only once the new text is complete, and reading
 * takes back the first line without its newline.
 */
#include "accounts/demo_password_file.h"

#include "core/partial_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

std::filesystem::path demoPasswordFile(const std::filesystem::path &dataFolder)
{
    return dataFolder / "demo-password";
}

std::optional<std::string> readDemoPassword(const std::filesystem::path &file)
{
    std::ifstream in(file);
    std::string line;
    // A missing file, an unreadable one and an empty first line all give the same answer: nothing.
    if (!in || !std::getline(in, line) || line.empty())
        return std::nullopt;
    return line;
}

void writeDemoPassword(const std::filesystem::path &file, const std::string &password)
{
    PartialFile partial(file);
    // There is no O_CREAT here, so the partial file must already exist when it is opened.
    const int fd = ::open(partial.path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(errno));
    const std::string text = password + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Copied before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!written)
        throw std::runtime_error("cannot write " + file.string() + ": " + std::strerror(error));
    partial.place();
}
