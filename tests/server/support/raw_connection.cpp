/*
 * Speaks to the server through a bare socket, so that a test decides which bytes go out and how
 * fast the answer is read. The read methods wait with poll() or take what is there with a
 * non-blocking recv(). They draw on one stream: what answer(), closedBy() and readSlowly() take is
 * gone for the next call, while peek() leaves it.
 */
#include "support/raw_connection.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

RawConnection::RawConnection(int port, int receiveBuffer)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connect(), because TCP settles the window scale in the handshake.
    if (receiveBuffer > 0)
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address))
        throw std::runtime_error("connect");
}

RawConnection::~RawConnection() { ::close(m_fd); }

bool RawConnection::send(const std::string &bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send() may take part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error return; without it SIGPIPE would end the test program.
        const auto n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string RawConnection::answer(std::chrono::seconds bound)
{
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (const auto end = received.find("\r\n\r\n"); end != std::string::npos) {
            // The head ends at `end`, four bytes of line breaks follow, then the body: with end =
            // 60 and a length of 5 the answer is 69 bytes. No Content-Length counts as an empty
            // body.
            const auto length = contentLength(received.substr(0, end));
            if (received.size() >= end + 4 + length)
                return received.substr(0, end + 4 + length);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{m_fd, POLLIN, 0};
        // The time left is tested before poll(), for which a negative timeout means to wait
        // without end.
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            return {};
        char buffer[65536];
        const auto n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return {};
        received.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string RawConnection::peek(std::size_t count, std::chrono::seconds bound)
{
    pollfd ready{m_fd, POLLIN, 0};
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(bound);
    if (::poll(&ready, 1, static_cast<int>(wait.count())) <= 0)
        return {};
    std::string bytes(count, '\0');
    const auto n = ::recv(m_fd, bytes.data(), count, MSG_PEEK | MSG_WAITALL);
    return n == static_cast<ssize_t>(count) ? bytes : std::string();
}

bool RawConnection::closedBy(std::chrono::seconds bound)
{
    pollfd ready{m_fd, POLLIN, 0};
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        // Bytes that still arrive are read and dropped; the end (0) or an error such as a reset
        // counts as closed.
        if (::poll(&ready, 1, 100) > 0 && ::recv(m_fd, buffer, sizeof buffer, 0) <= 0)
            return true;
    }
    return false;
}

std::string RawConnection::readSlowly(std::chrono::seconds bound, bool &ended)
{
    std::string received;
    char buffer[1024];
    const auto deadline = std::chrono::steady_clock::now() + bound;
    ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        const auto n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
            received.append(buffer, static_cast<std::size_t>(n));
        // Nothing to read yet (EAGAIN) is not the end; 0 or another error is.
        ended = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return received;
}

std::size_t RawConnection::contentLength(const std::string &head)
{
    // The leading line break ties the match to the start of a header line. Lowering keeps the
    // length, so the position found also holds in `head`.
    const std::string name = "\r\ncontent-length: ";
    std::string lower = head;
    for (auto &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto at = lower.find(name);
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + name.size()));
}
