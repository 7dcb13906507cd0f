#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// One JSON request to another server (the authority's e-MCF API).
struct OutgoingRequest
{
    std::string method; // "POST" or "PUT"
    std::string origin; // scheme://host[:port]
    std::string path;
    std::string bearerToken;
    std::string body;
    std::chrono::milliseconds connectTimeout{5000};
    std::chrono::milliseconds answerTimeout{15000};
};

struct OutgoingAnswer
{
    enum class Failure {
        none,      // an answer came: `status` and `body`
        notSent,   // no connection was made: nothing left this machine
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

// Sends the request on a fresh connection and waits for the whole answer.
OutgoingAnswer sendOutgoing(const OutgoingRequest &request);
