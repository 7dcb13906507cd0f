#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// One TCP connection to the server on the loopback address, written and read byte by byte, as
// an attacker or a broken client would use it.
class RawConnection
{
public:
    // `receiveBuffer`: a small receive buffer, for a client that reads slowly (0: the system's).
    explicit RawConnection(int port, int receiveBuffer = 0);
    ~RawConnection();
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    // False once the server has closed or reset the connection.
    bool send(const std::string &bytes);

    // The first answer: status line, headers and a Content-Length body. Empty when the
    // connection ends first or nothing comes within the bound.
    std::string answer(std::chrono::seconds bound = std::chrono::seconds(20));

    // The first `count` bytes of what the server sent, left to be read; empty when they do not
    // all come within the bound.
    std::string peek(std::size_t count, std::chrono::seconds bound = std::chrono::seconds(20));

    // True when the server ends the connection within the bound.
    bool closedBy(std::chrono::seconds bound);

    // Reads 1 KiB every half second, as a client on a very slow line would, until the server
    // ends the connection (`ended`) or the bound passes; gives what was read.
    std::string readSlowly(std::chrono::seconds bound, bool &ended);

private:
    static std::size_t contentLength(const std::string &head);

    int m_fd = -1;
};
