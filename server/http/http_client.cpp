/*
 * Sends one request and blocks the calling thread until there is an answer or a failure.
 * sendOutgoing builds an OutgoingCall, whose run() drives the coroutine call() on its own
 * io_context; call() resolves, connects and, for https, does the handshake, then exchange() writes
 * the request and reads the answer. Network errors come back as values, sorted by whether the
 * request had left, which tells the caller if the other server may have acted on it.
 */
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

// Leaves status at 0 and body empty.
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
    // The deadline starts here, so run() should follow at once. The request is held by reference
    // and must outlive the call.
    explicit OutgoingCall(const OutgoingRequest &request)
        : m_request(request),
          m_port(request.port.empty() ? (request.tls ? "443" : "80") : request.port),
          m_deadline(std::chrono::steady_clock::now() + request.callTimeout)
    {}

    OutgoingAnswer run()
    {
        // An exception gives noAnswer because it does not tell whether the request had already
        // been sent.
        asio::co_spawn(m_io, call(), [this](std::exception_ptr error, OutgoingAnswer answer) {
            m_answer = error ? failure(OutgoingAnswer::Failure::noAnswer, "erreur interne")
                             : std::move(answer);
        });
        // Returns once the coroutine has finished and its completion handler has filled m_answer,
        // all on this thread.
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
            m_request.host, m_port, asio::redirect_error(asio::use_awaitable, resolveError));
        if (resolveError)
            co_return failure(Failure::notSent, "adresse introuvable : " + resolveError.message());

        beast::tcp_stream plain(m_io);
        // The earlier limit wins. With the defaults, a name resolved after 12 s would allow
        // connecting until 17 s, so the 15 s deadline applies instead.
        plain.expires_at(
            std::min(m_deadline, std::chrono::steady_clock::now() + m_request.connectTimeout));
        beast::error_code connectError;
        co_await plain.async_connect(endpoints,
                                     asio::redirect_error(asio::use_awaitable, connectError));
        if (connectError)
            co_return failure(Failure::notSent, "connexion impossible : " + connectError.message());
        // Replaces the connection's limit, which would otherwise cut off the handshake or a slow
        // answer after 5 s.
        plain.expires_at(m_deadline);

        if (!m_request.tls)
            co_return co_await exchange(plain);

        ssl::context context(ssl::context::tls_client);
        context.set_options(ssl::context::no_sslv2 | ssl::context::no_sslv3 | ssl::context::no_tlsv1
                            | ssl::context::no_tlsv1_1);
        context.set_default_verify_paths();
        // Has the certificate chain checked; the callback set below adds the match with the host
        // name. Both must be in place before the handshake, where the checks happen.
        context.set_verify_mode(ssl::verify_peer);
        TlsStream secure(std::move(plain), context);
        secure.set_verify_callback(ssl::host_name_verification(m_request.host));
        // The server's name, for servers that hold several certificates.
        if (!SSL_set_tlsext_host_name(secure.native_handle(), m_request.host.c_str()))
            co_return failure(Failure::notSent, "nom d'hôte refusé par TLS");
        beast::error_code handshakeError;
        co_await secure.async_handshake(ssl::stream_base::client,
                                        asio::redirect_error(asio::use_awaitable, handshakeError));
        // A refused certificate also ends here, before any byte of the request, token included, is
        // written.
        if (handshakeError)
            co_return failure(Failure::notSent, "échec TLS : " + handshakeError.message());
        co_return co_await exchange(secure);
    }

    // A template so that the plain and the TLS stream share the same code. The stream belongs to
    // call(), which stays suspended until this ends.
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
        // The connection serves one exchange and is not reused.
        outgoing.set(http::field::connection, "close");
        outgoing.body() = m_request.body;
        // Sets Content-Length from the body, so it must come after the body is assigned.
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
        // Beyond this size the read stops with body_limit instead of filling memory.
        parser.body_limit(maxAnswerBytes);
        beast::error_code readError;
        co_await http::async_read(stream, buffer, parser,
                                  asio::redirect_error(asio::use_awaitable, readError));
        // Tested before the general case, which would report it as noAnswer. The text states the
        // value of maxAnswerBytes, so the two change together.
        if (readError == http::error::body_limit)
            co_return failure(Failure::oversized, "réponse de plus de 1 Mio");
        // From here on the request has been sent, so the other server may have acted on it even
        // though no answer arrived.
        if (readError)
            co_return failure(Failure::noAnswer,
                              readError == beast::error::timeout
                                  ? std::string("pas de réponse à temps")
                                  : "réponse interrompue : " + readError.message());
        OutgoingAnswer answer;
        // An error status such as 500 is still an answer: failure stays none and the caller judges
        // the status.
        answer.status = static_cast<int>(parser.get().result_int());
        answer.body = std::move(parser.get().body());
        co_return answer;
    }

    std::string hostHeader() const
    {
        // Only an IPv6 address holds a colon, and it needs brackets to set it apart from the port:
        // "::1" with port "8443" gives "[::1]:8443". The port is left out when the request names
        // none, even though m_port then holds the default.
        const bool ipv6 = m_request.host.find(':') != std::string::npos;
        const std::string host = ipv6 ? "[" + m_request.host + "]" : m_request.host;
        return m_request.port.empty() ? host : host + ":" + m_request.port;
    }

    const OutgoingRequest &m_request;
    std::string m_port;
    std::chrono::steady_clock::time_point m_deadline;
    // The hint of 1 says that a single thread runs this loop.
    asio::io_context m_io{1};
    OutgoingAnswer m_answer;
};

} // namespace

OutgoingAnswer sendOutgoing(const OutgoingRequest &request)
{
    if (request.host.empty())
        return failure(OutgoingAnswer::Failure::notSent, "adresse de la DGI invalide");
    // The temporary lives until run() returns, so the reference to request stays valid throughout.
    return OutgoingCall(request).run();
}
