#include "authority/emcf_relay.h"

#include <httplib.h>

namespace {

std::string encodePathSegment(const std::string &text)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string encoded;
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
    const auto scheme = baseUrl.find("://");
    const auto pathStart = baseUrl.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    m_origin = baseUrl.substr(0, pathStart);
    m_pathPrefix = pathStart == std::string::npos ? "" : baseUrl.substr(pathStart);
    while (!m_pathPrefix.empty() && m_pathPrefix.back() == '/')
        m_pathPrefix.pop_back();
}

AuthorityAnswer EmcfRelay::send(const std::string &method, const std::string &path,
                                const Json &body)
{
    httplib::Client client(m_origin);
    if (!client.is_valid())
        return {Outcome::unreachable, Json::object(), "adresse de la DGI invalide"};
    client.set_connection_timeout(m_timeouts.connect);
    client.set_read_timeout(m_timeouts.answer);
    client.set_write_timeout(m_timeouts.answer);
    client.set_bearer_token_auth(m_token);
    client.set_keep_alive(false);
    const std::string url = m_pathPrefix + path;
    const std::string payload = body.dump();
    auto result = method == "POST" ? client.Post(url, payload, "application/json")
                                   : client.Put(url, payload, "application/json");
    if (!result) {
        const auto error = result.error();
        // Nothing left this machine when the connection itself failed.
        const bool neverSent = error == httplib::Error::Connection
            || error == httplib::Error::SSLConnection
            || error == httplib::Error::SSLServerVerification;
        return {neverSent ? Outcome::unreachable : Outcome::timedOut, Json::object(),
                httplib::to_string(error)};
    }
    auto answer = Json::parse(result->body, nullptr, false);
    if (result->status >= 200 && result->status < 300) {
        if (!answer.is_object())
            return {Outcome::invalidResponse, Json::object(),
                    "réponse illisible (HTTP " + std::to_string(result->status) + ")"};
        return {Outcome::accepted, answer, {}};
    }
    Json refused = authorityRefusal("HTTP_" + std::to_string(result->status),
                                    "La DGI a refusé la demande (HTTP "
                                        + std::to_string(result->status) + ").");
    if (answer.is_object()) {
        if (answer.contains("errorCode") && !answer["errorCode"].is_null())
            refused["errorCode"] = answer["errorCode"];
        if (answer.contains("errorDesc") && !answer["errorDesc"].is_null())
            refused["errorDesc"] = answer["errorDesc"];
    }
    return {Outcome::refused, refused, "HTTP " + std::to_string(result->status)};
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
