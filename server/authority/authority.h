#pragma once

#include "core/json.h"

#include <string>

// What became of one call to the authority.
enum class Outcome {
    accepted,        // the authority answered yes; `body` is its answer
    refused,         // the authority answered no; `body` has "errorCode" and "errorDesc"
    unreachable,     // nothing reached the authority (no connection)
    timedOut,        // sent, but no answer within the bound: the authority may have acted
    invalidResponse, // an answer that cannot be read
};

struct AuthorityAnswer
{
    Outcome outcome = Outcome::unreachable;
    Json body = Json::object();
    std::string detail; // for the log and the user: why it failed (never a secret)
};

// The tax authority's e-MCF operations, for one company. Submission takes the invoice
// envelope (e-MCF request shape) and answers with "uid" and the authority's figures
// ("taa".."taf", "hab", "vab", "had", "vad", "ts", "aib", "total"). Confirmation answers with
// "codeMECeFDGI", "counters", "nim", "dateTime", "qrCode". Confirming or cancelling a request
// twice gives the same answer again.
class Authority
{
public:
    virtual ~Authority() = default;
    virtual AuthorityAnswer submit(const Json &request) = 0;
    virtual AuthorityAnswer confirm(const std::string &uid) = 0;
    virtual AuthorityAnswer cancel(const std::string &uid) = 0;
};

// An authority's refusal body.
Json authorityRefusal(const std::string &code, const std::string &description);
