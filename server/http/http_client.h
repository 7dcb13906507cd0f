#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// One JSON request to another server (the authority's e-MCF API).
struct OutgoingRequest
{
    std::string method; // "POST" or "PUT"
    bool tls = true;    // https, else plain http
    std::string host;   // a name or an address (IPv6 without brackets); empty: no valid address
    std::string port;   // empty: the scheme's own
    std::string path;
    std::string bearerToken;
    std::string body;
    // The whole call, from the connection to the last byte of the answer, ends within
    // `callTimeout`; making the connection, within `connectTimeout` as well.
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds callTimeout{15000};
};

struct OutgoingAnswer
{
    enum class Failure {
        none,      // an answer came: `status` and `body`
        notSent,   // the request did not leave this machine whole: nothing can have been done
        noAnswer,  // sent, but no complete answer within the bound
        oversized, // an answer longer than maxAnswerBytes
    };

    Failure failure = Failure::none;
    int status = 0;
    std::string body;
    std::string detail; // why it failed, for the log (never a secret)
};

// The longest answer read from another server.
inline constexpr std::size_t maxAnswerBytes = 1024 * 1024;

// Sends the request on a fresh connection (TLS with the system's trusted certificates and the
// host name checked, for https) and waits for the whole answer, at most `callTimeout`.
OutgoingAnswer sendOutgoing(const OutgoingRequest &request);
