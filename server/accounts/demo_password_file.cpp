#include "accounts/demo_password_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

std::filesystem::path demoPasswordFile(const std::filesystem::path &dataFolder)
{
    return dataFolder / "demo-password";
}

std::optional<std::string> readDemoPassword(const std::filesystem::path &file)
{
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line) || line.empty())
        return std::nullopt;
    return line;
}

void writeDemoPassword(const std::filesystem::path &file, const std::string &password)
{
    const auto partial = file.string() + ".new";
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write " + partial + ": " + std::strerror(errno));
    const std::string text = password + "\n";
    const bool written = ::fchmod(fd, 0600) == 0
        && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())
        && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!written || ::rename(partial.c_str(), file.c_str()) != 0) {
        ::unlink(partial.c_str());
        throw std::runtime_error("cannot write " + file.string() + ": "
                                 + std::strerror(written ? errno : error));
    }
}
