#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A stand-in for the authority's e-MCF API on a loopback port, that answers each operation as
// scripted: at once, a byte at a time, never, or by resetting the connection once it has read
// the request. Unscripted, it accepts: a submission with a uid and the total of its articles,
// a confirmation with well-formed security elements, a cancellation.
class ScriptedAuthority
{
public:
    enum class Behaviour {
        answer,            // the scripted status and body, at once
        drip,              // the same, one byte every 200 ms
        hang,              // reads the request and never answers
        resetAfterReading, // reads the request, then resets the connection
    };
    struct Script
    {
        Behaviour behaviour = Behaviour::answer;
        int status = 200;
        std::string contentType = "application/json";
        std::string body; // empty: the normal answer of the operation
        int delayMs = 0;  // before answering
    };
    // The normal answer of the operation, given as the behaviour says.
    static Script doing(Behaviour behaviour, int delayMs = 0)
    {
        Script script;
        script.behaviour = behaviour;
        script.delayMs = delayMs;
        return script;
    }

    ScriptedAuthority();
    ~ScriptedAuthority();
    ScriptedAuthority(const ScriptedAuthority &) = delete;
    ScriptedAuthority &operator=(const ScriptedAuthority &) = delete;

    int port() const { return m_port; }
    // How the next requests of the operation ("submit", "confirm", "cancel") are answered.
    void script(const std::string &operation, Script script);
    // Back to the normal answers.
    void normal();
    // How many requests of the operation arrived whole.
    int requests(const std::string &operation) const;
    // Closes every connection and stops listening.
    void stop();

private:
    void serve();
    void handle(int connection);

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::map<std::string, Script> m_scripts;
    std::map<std::string, int> m_requests;
    int m_uids = 0;
    std::vector<std::thread> m_connections;
    std::thread m_acceptor;
};
