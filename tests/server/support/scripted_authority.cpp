/*
 * Plays the authority's side of the relay over plain sockets, so that a test can also have answers
 * that come late, byte by byte, not at all or as a reset. One thread accepts and gives each
 * connection a thread of its own, which reads one request, counts it, picks up the script for its
 * operation and answers by it. m_mutex guards scripts and counts; the waiting loops look at
 * m_stopping, which is what lets stop() join the threads.
 */
#include "support/scripted_authority.h"

#include "core/json.h"

#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads a whole request (header, then a Content-Length body); empty when the peer goes first.
std::string readRequest(int connection, const std::atomic<bool> &stopping)
{
    std::string received;
    while (!stopping) {
        // Tested before each wait, since one read may have brought the whole request. The short
        // poll below lets a stop be noticed; an empty result stands for a stop as well as for a
        // peer that left.
        if (const auto end = received.find("\r\n\r\n"); end != std::string::npos) {
            std::size_t length = 0;
            std::string head = received.substr(0, end);
            for (auto &c : head)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (const auto at = head.find("content-length:"); at != std::string::npos)
                length = std::stoul(head.substr(at + 15));
            if (received.size() >= end + 4 + length)
                return received;
        }
        pollfd ready{connection, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        char buffer[8192];
        const auto n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            return {};
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return {};
}

std::string operationOf(const std::string &request)
{
    const auto line = request.substr(0, request.find("\r\n"));
    if (line.rfind("POST ", 0) == 0)
        return "submit";
    if (line.find("/confirm ") != std::string::npos)
        return "confirm";
    return "cancel";
}

// The normal answer: a submission's uid and total (the prices times the quantities), or the
// security elements of a confirmation.
std::string normalAnswer(const std::string &operation, const std::string &request, int uid)
{
    if (operation == "submit") {
        const auto envelope = Json::parse(request.substr(request.find("\r\n\r\n") + 4));
        long long total = 0;
        // Each article is rounded before it is added, halves away from zero: 333 at a quantity of
        // 1.5 is 499.5 and gives 500, so two of them make 1000 and not 999.
        for (const auto &item : envelope["items"])
            total += std::llround(item["price"].get<double>() * item["quantity"].get<double>());
        return Json{{"uid", "uid-" + std::to_string(uid)}, {"total", total}}.dump();
    }
    if (operation == "confirm")
        return Json{
            {"codeMECeFDGI", "TEST-ABCD-EFGH-IJKL-MNOP-QRST"},
            {"counters", "1/1 FV"},
            {"nim", "NIM0000001"},
            {"dateTime", "05/03/2024 09:07:44"},
            {"qrCode", "F;NIM0000001;TESTABCDEFGHIJKLMNOPQRST;5000000000005;20240305090744"}}
            .dump();
    return "{}";
}

} // namespace

ScriptedAuthority::ScriptedAuthority()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one, which getsockname() reads back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0
        || ::listen(m_listener, 128) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
        throw std::runtime_error("the scripted authority cannot listen");
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { serve(); });
}

ScriptedAuthority::~ScriptedAuthority() { stop(); }

void ScriptedAuthority::stop()
{
    // exchange() lets the first caller alone do the joining, so the destructor may follow an
    // explicit stop().
    if (m_stopping.exchange(true))
        return;
    // The acceptor goes first: it is the thread that adds to m_connections, so the list no longer
    // changes while its threads are joined.
    m_acceptor.join();
    for (auto &connection : m_connections)
        connection.join();
    ::close(m_listener);
}

void ScriptedAuthority::script(const std::string &operation, Script script)
{
    std::lock_guard lock(m_mutex);
    m_scripts[operation] = std::move(script);
}

void ScriptedAuthority::normal()
{
    std::lock_guard lock(m_mutex);
    m_scripts.clear();
}

int ScriptedAuthority::requests(const std::string &operation) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_requests.find(operation);
    return found == m_requests.end() ? 0 : found->second;
}

void ScriptedAuthority::serve()
{
    while (!m_stopping) {
        pollfd ready{m_listener, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            m_connections.emplace_back([this, connection] { handle(connection); });
    }
}

void ScriptedAuthority::handle(int connection)
{
    const auto request = readRequest(connection, m_stopping);
    if (request.empty()) {
        ::close(connection);
        return;
    }
    const auto operation = operationOf(request);
    Script script;
    int uid = 0;
    {
        // Counted before the script acts, so a request that is then reset or left hanging counts
        // too. The uid rises with every request: after a submission with uid-1, its confirmation
        // uses up 2 and the next submission gets uid-3. The script is copied, so a change
        // meanwhile does not touch this request.
        std::lock_guard lock(m_mutex);
        ++m_requests[operation];
        uid = ++m_uids;
        if (const auto found = m_scripts.find(operation); found != m_scripts.end())
            script = found->second;
    }
    if (script.behaviour == Behaviour::resetAfterReading) {
        // A linger time of 0 makes close() send a reset in place of an orderly end, and the peer
        // cannot tell whether its request was handled.
        const linger reset{1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(connection);
        return;
    }
    const std::string body =
        script.body.empty() ? normalAnswer(operation, request, uid) : script.body;
    const std::string answer = "HTTP/1.1 " + std::to_string(script.status) + " Scripted\r\n"
        + "Content-Type: " + script.contentType + "\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    if (script.behaviour == Behaviour::answer) {
        // The delay is slept in steps of 20 ms, so that a long one does not hold up stop().
        const auto due =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(script.delayMs);
        while (!m_stopping && std::chrono::steady_clock::now() < due)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
    } else {
        // Until the peer leaves (a byte, or the end, on the connection) or the test ends.
        const bool drip = script.behaviour == Behaviour::drip;
        // The poll sets the pace too: one byte per 200 ms when dripping, so 150 bytes take 30
        // seconds. Without drip nothing is sent, and the loop lasts until the peer acts or stop()
        // is called.
        for (std::size_t sent = 0; !m_stopping && (!drip || sent < answer.size());) {
            pollfd ready{connection, POLLIN, 0};
            if (::poll(&ready, 1, 200) > 0)
                break;
            if (drip && ::send(connection, answer.data() + sent++, 1, MSG_NOSIGNAL) != 1)
                break;
        }
    }
    ::close(connection);
}
