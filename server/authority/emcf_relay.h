#pragma once

#include "authority/authority.h"

#include <chrono>
#include <string>

// The bounds of one call to the authority: making the connection, and the whole call from the
// connection to the last byte of the answer.
struct RelayTimeouts
{
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds call{15000};
};

// The authority's e-MCF API over HTTP(S): POST /api/invoice, PUT /api/invoice/{uid}/confirm,
// PUT /api/invoice/{uid}/cancel, each with the company's bearer token. A refusal is an HTTP
// error status whose body carries "errorCode" and "errorDesc". A request that did not leave
// whole means nothing was sent (Unreachable); a request sent without an answer within the bound
// is TimedOut, never taken as a yes or a no.
class EmcfRelay : public Authority
{
public:
    EmcfRelay(std::string baseUrl, std::string token, RelayTimeouts timeouts);

    AuthorityAnswer submit(const Json &request) override;
    AuthorityAnswer confirm(const std::string &uid) override;
    AuthorityAnswer cancel(const std::string &uid) override;

private:
    AuthorityAnswer send(const std::string &method, const std::string &path, const Json &body);

    bool m_tls = true;
    std::string m_host; // empty when the base URL is not a valid http(s) URL
    std::string m_port;
    std::string m_pathPrefix; // what the base URL has after the host, without a final "/"
    std::string m_token;
    RelayTimeouts m_timeouts;
};
