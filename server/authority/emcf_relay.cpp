/*
 * Turns submit, confirm and cancel into HTTP calls and sorts what comes back into outcomes. The
 * constructor splits the base URL once; each operation then builds its path and goes through send,
 * which adds the prefix, token and time bounds. Transport failures are mapped there, and only a
 * received answer goes on to readEmcfAnswer.
 */
#include "authority/emcf_relay.h"

#include "authority/emcf_answer.h"
#include "core/url_parts.h"
#include "http/http_client.h"

namespace {

// Percent-encodes each byte outside letters, digits and "-_.~", so a uid stays one path segment:
// "a/b" becomes "a%2Fb".
std::string encodePathSegment(const std::string &text)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    // Unsigned, because std::isalnum is undefined for most negative values and c >> 4 must stay
    // within 0 to 15.
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hexDigits[c >> 4];
            encoded += hexDigits[c & 15];
        }
    }
    return encoded;
}

} // namespace

EmcfRelay::EmcfRelay(std::string baseUrl, std::string token, RelayTimeouts timeouts)
    : m_token(std::move(token)), m_timeouts(timeouts)
{
    // An unusable URL does not make construction fail: the host stays empty and the other URL
    // members keep their defaults.
    const auto parts = splitUrl(baseUrl);
    if (!parts || (parts->scheme != "https" && parts->scheme != "http"))
        return;
    m_tls = parts->scheme == "https";
    m_host = parts->host;
    m_port = parts->port.value_or(std::string());
    m_pathPrefix = parts->path;
    // The paths given to send begin with "/", so "/emcf/" is cut to "/emcf" to avoid a double
    // slash.
    while (!m_pathPrefix.empty() && m_pathPrefix.back() == '/')
        m_pathPrefix.pop_back();
}

AuthorityAnswer EmcfRelay::send(const std::string &method, const std::string &path,
                                const Json &body)
{
    OutgoingRequest request;
    request.method = method;
    request.tls = m_tls;
    request.host = m_host;
    request.port = m_port;
    request.path = m_pathPrefix + path;
    request.bearerToken = m_token;
    request.body = body.dump();
    request.connectTimeout = m_timeouts.connect;
    request.callTimeout = m_timeouts.call;
    const auto result = sendOutgoing(request);
    // A missing answer and an oversized one both leave open whether the authority acted, so
    // neither may be reported as a refusal.
    switch (result.failure) {
    case OutgoingAnswer::Failure::none: break;
    case OutgoingAnswer::Failure::notSent:
        return {Outcome::unreachable, Json::object(), result.detail};
    case OutgoingAnswer::Failure::noAnswer:
        return {Outcome::timedOut, Json::object(), result.detail};
    case OutgoingAnswer::Failure::oversized:
        return {Outcome::invalidResponse, Json::object(), result.detail};
    }
    return readEmcfAnswer(result.status, result.body);
}

AuthorityAnswer EmcfRelay::submit(const Json &request)
{
    return send("POST", "/api/invoice", request);
}

AuthorityAnswer EmcfRelay::confirm(const std::string &uid)
{
    return send("PUT", "/api/invoice/" + encodePathSegment(uid) + "/confirm", Json::object());
}

AuthorityAnswer EmcfRelay::cancel(const std::string &uid)
{
    return send("PUT", "/api/invoice/" + encodePathSegment(uid) + "/cancel", Json::object());
}
