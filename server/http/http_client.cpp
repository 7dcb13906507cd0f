#include "http/http_client.h"

// Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <optional>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// A longer header than any authority sends.
constexpr std::uint32_t maxAnswerHeaderBytes = 64 * 1024;

struct Origin
{
    bool tls = false;
    std::string host; // without the brackets of an IPv6 address
    std::string port;
};

// "http://host[:port]" or "https://host[:port]"; nothing for anything else.
std::optional<Origin> parseOrigin(const std::string &origin)
{
    Origin parsed;
    std::string rest;
    if (origin.rfind("https://", 0) == 0) {
        parsed.tls = true;
        rest = origin.substr(8);
    } else if (origin.rfind("http://", 0) == 0) {
        rest = origin.substr(7);
    } else {
        return std::nullopt;
    }
    std::string port;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        parsed.host = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
        if (!rest.empty() && rest.front() != ':')
            return std::nullopt;
        port = rest.empty() ? "" : rest.substr(1);
    } else {
        const auto colon = rest.find(':');
        parsed.host = rest.substr(0, colon);
        port = colon == std::string::npos ? "" : rest.substr(colon + 1);
    }
    if (parsed.host.empty())
        return std::nullopt;
    parsed.port = port.empty() ? (parsed.tls ? "443" : "80") : port;
    return parsed;
}

OutgoingAnswer failure(OutgoingAnswer::Failure kind, std::string detail)
{
    OutgoingAnswer answer;
    answer.failure = kind;
    answer.detail = std::move(detail);
    return answer;
}

// One call on one connection, run on a private event loop: every step ends by the deadline
// (the stream's expiry covers connecting, the handshake, writing and reading alike).
class OutgoingCall
{
public:
    OutgoingCall(const OutgoingRequest &request, Origin origin)
        : m_request(request), m_origin(std::move(origin)),
          m_deadline(std::chrono::steady_clock::now() + request.callTimeout)
    {}

    OutgoingAnswer run()
    {
        asio::co_spawn(m_io, call(), [this](std::exception_ptr error, OutgoingAnswer answer) {
            m_answer = error ? failure(OutgoingAnswer::Failure::noAnswer, "erreur interne")
                             : std::move(answer);
        });
        m_io.run();
        return std::move(m_answer);
    }

private:
    using TlsStream = ssl::stream<beast::tcp_stream>;

    asio::awaitable<OutgoingAnswer> call()
    {
        using Failure = OutgoingAnswer::Failure;
        beast::error_code resolveError;
        tcp::resolver resolver(m_io);
        const auto endpoints = co_await resolver.async_resolve(
            m_origin.host, m_origin.port, asio::redirect_error(asio::use_awaitable, resolveError));
        if (resolveError)
            co_return failure(Failure::notSent, "adresse introuvable : " + resolveError.message());

        beast::tcp_stream plain(m_io);
        plain.expires_at(
            std::min(m_deadline, std::chrono::steady_clock::now() + m_request.connectTimeout));
        beast::error_code connectError;
        co_await plain.async_connect(endpoints,
                                     asio::redirect_error(asio::use_awaitable, connectError));
        if (connectError)
            co_return failure(Failure::notSent, "connexion impossible : " + connectError.message());
        plain.expires_at(m_deadline);

        if (!m_origin.tls)
            co_return co_await exchange(plain);

        ssl::context context(ssl::context::tls_client);
        context.set_options(ssl::context::no_sslv2 | ssl::context::no_sslv3 | ssl::context::no_tlsv1
                            | ssl::context::no_tlsv1_1);
        context.set_default_verify_paths();
        context.set_verify_mode(ssl::verify_peer);
        TlsStream secure(std::move(plain), context);
        secure.set_verify_callback(ssl::host_name_verification(m_origin.host));
        // The server's name, for servers that hold several certificates.
        if (!SSL_set_tlsext_host_name(secure.native_handle(), m_origin.host.c_str()))
            co_return failure(Failure::notSent, "nom d'hôte refusé par TLS");
        beast::error_code handshakeError;
        co_await secure.async_handshake(ssl::stream_base::client,
                                        asio::redirect_error(asio::use_awaitable, handshakeError));
        if (handshakeError)
            co_return failure(Failure::notSent, "échec TLS : " + handshakeError.message());
        co_return co_await exchange(secure);
    }

    template<typename Stream>
    asio::awaitable<OutgoingAnswer> exchange(Stream &stream)
    {
        using Failure = OutgoingAnswer::Failure;
        http::request<http::string_body> outgoing(http::string_to_verb(m_request.method),
                                                  m_request.path, 11);
        outgoing.set(http::field::host, hostHeader());
        outgoing.set(http::field::authorization, "Bearer " + m_request.bearerToken);
        outgoing.set(http::field::content_type, "application/json");
        outgoing.set(http::field::accept, "application/json");
        outgoing.set(http::field::connection, "close");
        outgoing.body() = m_request.body;
        outgoing.prepare_payload();
        // Until the whole request has left, the authority cannot have acted on it.
        beast::error_code writeError;
        co_await http::async_write(stream, outgoing,
                                   asio::redirect_error(asio::use_awaitable, writeError));
        if (writeError)
            co_return failure(Failure::notSent, "envoi interrompu : " + writeError.message());

        beast::flat_buffer buffer;
        http::response_parser<http::string_body> parser;
        parser.header_limit(maxAnswerHeaderBytes);
        parser.body_limit(maxAnswerBytes);
        beast::error_code readError;
        co_await http::async_read(stream, buffer, parser,
                                  asio::redirect_error(asio::use_awaitable, readError));
        if (readError == http::error::body_limit)
            co_return failure(Failure::oversized, "réponse de plus de 1 Mio");
        if (readError)
            co_return failure(Failure::noAnswer,
                              readError == beast::error::timeout
                                  ? std::string("pas de réponse à temps")
                                  : "réponse interrompue : " + readError.message());
        OutgoingAnswer answer;
        answer.status = static_cast<int>(parser.get().result_int());
        answer.body = std::move(parser.get().body());
        co_return answer;
    }

    std::string hostHeader() const
    {
        const bool ipv6 = m_origin.host.find(':') != std::string::npos;
        const std::string host = ipv6 ? "[" + m_origin.host + "]" : m_origin.host;
        const bool defaultPort = m_origin.port == (m_origin.tls ? "443" : "80");
        return defaultPort ? host : host + ":" + m_origin.port;
    }

    const OutgoingRequest &m_request;
    Origin m_origin;
    std::chrono::steady_clock::time_point m_deadline;
    asio::io_context m_io{1};
    OutgoingAnswer m_answer;
};

} // namespace

OutgoingAnswer sendOutgoing(const OutgoingRequest &request)
{
    auto origin = parseOrigin(request.origin);
    if (!origin)
        return failure(OutgoingAnswer::Failure::notSent, "adresse de la DGI invalide");
    return OutgoingCall(request, std::move(*origin)).run();
}
