#include "http/http_server.h"

#include "core/clock.h"
#include "core/service_unavailable.h"
#include "http/json_response.h"
#include "http/request_target.h"
#include "http/tls_server_context.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <sys/resource.h>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using namespace std::chrono_literals;

namespace {

// How long a keep-alive connection may wait for the first byte of its next request.
constexpr auto idleTimeout = 5s;
// From that first byte to the end of the header, however slowly it trickles in; and, on TLS,
// from the connection to the end of the handshake.
constexpr auto headerTimeout = 10s;
constexpr auto bodyTimeout = 30s;
constexpr auto writeTimeout = 30s;
// After a refusal that closes the connection, what the client still sends is read and dropped
// for a while, so that it gets to read the refusal instead of a reset connection.
constexpr auto drainTimeout = 2s;
constexpr std::size_t drainBytes = 2 * 1024 * 1024;
// The request line and the header fields, up to the empty line that ends them.
constexpr std::size_t maxHeaderBytes = 16 * 1024;
constexpr std::size_t readChunk = 4096;
// Requests being handled at once; more wait in the queue, holding no thread. Requests that wait
// on the authority have workers of their own, so that however slowly it answers, requests that
// never reach it are not kept waiting.
constexpr std::size_t workerThreads = 32;
constexpr std::size_t authorityWorkerThreads = 32;
// The bytes of answers being written at once. An answer that would pass it gets a short 503
// instead, so that clients that ask for large answers and read them slowly, or not at all,
// cannot fill the memory; answers up to `alwaysAnsweredBytes` are always written.
constexpr std::size_t answersInFlightBudget = 64 * 1024 * 1024;
constexpr std::size_t alwaysAnsweredBytes = 16 * 1024;
// File descriptors kept for the database, the authority and the log beyond the connections.
constexpr rlim_t reservedDescriptors = 64;

// Printable ASCII as it is; every other byte, line breaks included, and "%" percent-encoded,
// so that nothing a client sends can forge or break a line of the log.
std::string escapedForLog(std::string_view text)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    if (text.empty())
        return "-";
    std::string escaped;
    for (const unsigned char c : text) {
        if (c > 0x20 && c < 0x7F && c != '%' && c != '\\') {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += hexDigits[c >> 4];
            escaped += hexDigits[c & 15];
        }
    }
    return escaped;
}

// Raises the limit of open files as far as allowed; gives how many connections it leaves room
// for.
std::size_t connectionLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024 - reservedDescriptors;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = std::min<rlim_t>(limit.rlim_max, 65536);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur > 2 * reservedDescriptors
        ? static_cast<std::size_t>(limit.rlim_cur - reservedDescriptors)
        : static_cast<std::size_t>(limit.rlim_cur / 2);
}

// Accounts for the bytes of the answers being written, within answersInFlightBudget.
class AnswerBudget
{
public:
    // Holds the bytes of one answer until it is destroyed.
    class Share
    {
    public:
        Share(AnswerBudget &budget, std::size_t bytes) : m_budget(budget), m_bytes(bytes) {}
        ~Share() { m_budget.m_inFlight -= m_bytes; }
        Share(const Share &) = delete;
        Share &operator=(const Share &) = delete;

    private:
        AnswerBudget &m_budget;
        std::size_t m_bytes;
    };

    // A share of `bytes`, or nothing when they do not fit in what is left.
    std::unique_ptr<Share> take(std::size_t bytes)
    {
        auto held = m_inFlight.load();
        do {
            if (bytes > alwaysAnsweredBytes && held + bytes > answersInFlightBudget)
                return nullptr;
        } while (!m_inFlight.compare_exchange_weak(held, held + bytes));
        return std::make_unique<Share>(*this, bytes);
    }

private:
    std::atomic<std::size_t> m_inFlight{0};
};

bool isParseError(const beast::error_code &error)
{
    return error.category() == http::make_error_code(http::error::bad_method).category()
        && error != http::error::end_of_stream && error != http::error::partial_message
        && error != http::error::need_more && error != http::error::need_buffer;
}

} // namespace

class HttpServer::Engine
{
public:
    explicit Engine(const Router &router) : m_router(router), m_maxConnections(connectionLimit()) {}
    ~Engine()
    {
        for (auto *pool : {&m_workers, &m_authorityWorkers}) {
            pool->stop();
            pool->join();
        }
    }

    void useTls(const std::filesystem::path &certificateChain,
                const std::filesystem::path &privateKey);
    bool usesTls() const { return m_tls.has_value(); }
    int bind(const std::string &host, int port);
    bool boundToLoopback() const;
    bool run();
    void stop();

private:
    class Connection;
    template<class Stream>
    class ClientConnection;

    void accept();
    // On a worker: the matched route's answer, or a 500 when the handler threw.
    HttpResponse respond(const HttpRequest &request, const RouteMatch &route) const;

    const Router &m_router;
    std::size_t m_maxConnections;
    AnswerBudget m_answerBudget;
    std::mutex m_connectionsMutex;
    std::map<Connection *, std::weak_ptr<Connection>> m_connections;
    std::optional<ssl::context> m_tls;
    // Everything below runs on the thread of run(), except the workers.
    asio::io_context m_io{1};
    tcp::acceptor m_acceptor{m_io};
    asio::steady_timer m_acceptRetry{m_io};
    asio::thread_pool m_workers{workerThreads};
    asio::thread_pool m_authorityWorkers{authorityWorkerThreads};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> m_running;
    bool m_stopping = false;
};

// A connection as the engine keeps it, whatever it is carried on.
class HttpServer::Engine::Connection
{
public:
    explicit Connection(Engine &engine) : m_engine(engine) {}
    virtual ~Connection()
    {
        std::lock_guard lock(m_engine.m_connectionsMutex);
        m_engine.m_connections.erase(this);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    virtual void start() = 0;
    // On a stop: an idle, reading or draining connection closes now, a busy one after its
    // answer.
    virtual void stopServing() = 0;

protected:
    Engine &m_engine;
};

// One client's connection, over plain TCP (beast::tcp_stream) or TLS (TlsStream): reads a
// request with bounds on its size and on the time it takes, hands it to a worker, writes the
// answer, and waits for the next one (keep-alive).
template<class Stream>
class HttpServer::Engine::ClientConnection
    : public Connection,
      public std::enable_shared_from_this<ClientConnection<Stream>>
{
public:
    static constexpr bool tls = std::is_same_v<Stream, TlsStream>;

    template<class... StreamArguments>
    ClientConnection(Engine &engine, StreamArguments &&...streamArguments)
        : Connection(engine), m_stream(std::forward<StreamArguments>(streamArguments)...)
    {}

    void start() override
    {
        if constexpr (tls)
            handshake();
        else
            waitForRequest();
    }

    void stopServing() override
    {
        if (!m_busy || m_draining)
            close();
    }

private:
    using std::enable_shared_from_this<ClientConnection<Stream>>::shared_from_this;

    // The TCP connection under the stream, which holds its deadline.
    beast::tcp_stream &transport() { return beast::get_lowest_layer(m_stream); }

    // Bounded like a slow header: a client that never completes it, or does not speak TLS at
    // all, is dropped.
    void handshake()
    {
        transport().expires_after(headerTimeout);
        m_stream.async_handshake(ssl::stream_base::server,
                                 [self = shared_from_this()](beast::error_code error) {
                                     if (error)
                                         return self->close();
                                     self->waitForRequest();
                                 });
    }

    void waitForRequest()
    {
        m_busy = false;
        if (m_engine.m_stopping)
            return close();
        if (m_buffer.size() > 0)
            return readHeader();
        transport().expires_after(idleTimeout);
        m_stream.async_read_some(
            m_buffer.prepare(readChunk),
            [self = shared_from_this()](beast::error_code error, std::size_t received) {
                if (error)
                    return self->close();
                self->m_buffer.commit(received);
                self->readHeader();
            });
    }

    void readHeader()
    {
        m_parser.emplace();
        m_parser->header_limit(maxHeaderBytes);
        m_parser->body_limit(HttpServer::maxBodyBytes);
        transport().expires_after(headerTimeout);
        http::async_read_header(
            m_stream, m_buffer, *m_parser,
            [self = shared_from_this()](beast::error_code error, std::size_t headerBytes) {
                self->onHeader(error, headerBytes);
            });
    }

    void onHeader(beast::error_code error, std::size_t headerBytes)
    {
        if (error)
            return failed(error);
        if (headerBytes > maxHeaderBytes)
            return refuse(431);
        if (const auto problem = headerProblem(m_parser->get()))
            return refuse(problem->status, problem->message);
        const auto &message = m_parser->get();
        if (!beast::iequals(message[http::field::expect], "100-continue"))
            return readBody();
        // The length was checked with the header: only a request that fits is told to go on.
        m_continue = http::response<http::empty_body>(http::status::continue_, message.version());
        transport().expires_after(writeTimeout);
        http::async_write(m_stream, m_continue,
                          [self = shared_from_this()](beast::error_code error, std::size_t) {
                              if (error)
                                  return self->close();
                              self->readBody();
                          });
    }

    void readBody()
    {
        transport().expires_after(bodyTimeout);
        http::async_read(m_stream, m_buffer, *m_parser,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             if (error)
                                 return self->failed(error);
                             self->handle();
                         });
    }

    void failed(const beast::error_code &error)
    {
        if (error == http::error::body_limit)
            return refuse(413);
        if (error == http::error::header_limit)
            return refuse(431);
        if (isParseError(error))
            return refuse(400);
        close(); // timed out, closed by the client, or reset
    }

    struct Refusal
    {
        int status;
        std::string message;
    };

    // What makes a header unfit to be answered: a body framed otherwise than by its length or
    // by chunks, which could not be told apart from the next request; no host, or two; two
    // values of a field that names one thing.
    static std::optional<Refusal> headerProblem(const http::request<http::string_body> &message)
    {
        const auto encodings = message.count(http::field::transfer_encoding);
        if (encodings > 1
            || (encodings == 1
                && !beast::iequals(trimmedValue(message[http::field::transfer_encoding]),
                                   "chunked")))
            return Refusal{501, "Transfer-Encoding non pris en charge (seul « chunked » l'est)."};
        const auto hosts = message.count(http::field::host);
        if (hosts > 1 || (hosts == 0 && message.version() >= 11))
            return Refusal{400, "Requête invalide : un en-tête Host, et un seul, est attendu."};
        for (const char *field : {"Authorization", "Idempotency-Key"})
            if (message.count(field) > 1)
                return Refusal{
                    400, std::string("Requête invalide : l'en-tête ") + field + " est répété."};
        return std::nullopt;
    }

    static beast::string_view trimmedValue(beast::string_view value)
    {
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        return value;
    }

    // The method and path of the request being read, for the log, as far as they arrived.
    void noteRequestLine()
    {
        const auto &message = m_parser->get();
        m_method = std::string(message.method_string());
        const auto target = std::string_view(message.target().data(), message.target().size());
        m_path = percentDecoded(target.substr(0, target.find('?')), false);
    }

    void handle()
    {
        m_busy = true;
        noteRequestLine();
        auto message = m_parser->release();
        HttpRequest request;
        request.method = m_method;
        const auto target = std::string_view(message.target().data(), message.target().size());
        const auto query = target.find('?');
        request.path = std::string(target.substr(0, query));
        if (query != std::string_view::npos)
            request.params = queryParams(target.substr(query + 1));
        for (const auto &field : message)
            request.headers.emplace(std::string(field.name_string()), std::string(field.value()));
        request.body = std::move(message.body());
        m_version = message.version();
        m_head = m_method == "HEAD";
        const bool keepAlive = message.keep_alive();

        auto route = m_engine.m_router.match(request);
        auto &workers =
            route.work == RouteWork::authority ? m_engine.m_authorityWorkers : m_engine.m_workers;
        asio::post(workers,
                   [self = shared_from_this(), request = std::move(request),
                    route = std::move(route), keepAlive,
                    work = asio::make_work_guard(m_engine.m_io)]() mutable {
                       auto response = self->m_engine.respond(request, route);
                       asio::post(self->m_engine.m_io,
                                  [self, keepAlive, response = std::move(response)]() mutable {
                                      self->answer(std::move(response), keepAlive);
                                  });
                   });
    }

    // Answers with a JSON refusal and closes.
    void refuse(int status, const std::string &message = {})
    {
        m_busy = true;
        noteRequestLine();
        m_version = 11;
        m_head = false;
        HttpResponse response;
        sendError(response, status, message.empty() ? defaultErrorMessage(status) : message);
        answer(std::move(response), false);
    }

    void answer(HttpResponse response, bool keepAlive)
    {
        const bool streamed = static_cast<bool>(response.stream);
        auto share = m_engine.m_answerBudget.take(streamed ? HttpServer::streamPieceBytes
                                                           : response.body.size());
        if (!share) {
            HttpResponse busy;
            busy.setHeader("Retry-After", "1");
            sendError(busy, 503, "Le serveur est très sollicité : réessayez dans un instant.");
            response = std::move(busy);
            share = m_engine.m_answerBudget.take(response.body.size());
        }
        if (response.stream)
            return answerStreamed(std::move(response), keepAlive, std::move(share));
        auto message = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(response.status), m_version);
        setHead(*message, response, keepAlive);
        const bool bodyless = response.status == 204 || response.status == 304;
        if (!bodyless)
            message->body() = std::move(response.body);
        message->prepare_payload();
        // HEAD: the length of the GET answer, without its body.
        if (m_head)
            message->body().clear();
        logAnswer(response.status);
        writeBeforeDeadline(
            [this, message](auto done) { http::async_write(m_stream, *message, std::move(done)); },
            [self = shared_from_this(), message,
             share = std::shared_ptr<AnswerBudget::Share>(std::move(share))](
                beast::error_code error) { self->answered(error, message->keep_alive()); });
    }

    // The status, the handler's headers and the connection's fate, on a message of any body.
    template<class Message>
    void setHead(Message &message, const HttpResponse &response, bool keepAlive) const
    {
        for (const auto &[name, value] : response.headers)
            message.insert(name, value);
        if (!response.contentType.empty())
            message.set(http::field::content_type, response.contentType);
        message.keep_alive(keepAlive && !m_engine.m_stopping);
    }

    // Logged as the answer leaves: whoever reads the log after getting an answer finds it.
    void logAnswer(int status) const
    {
        std::fprintf(stderr, "%s %s %s %d\n", nowIsoUtc().c_str(), escapedForLog(m_method).c_str(),
                     escapedForLog(m_path).c_str(), status);
    }

    // Runs `write` (given its completion handler), which the client must take within
    // writeTimeout: past it, the connection is cut off, and what the system still held for it
    // is dropped with it. Then `done` with the outcome.
    template<class Write, class Done>
    void writeBeforeDeadline(Write write, Done done)
    {
        transport().expires_never();
        m_writeDeadline.expires_after(writeTimeout);
        m_writeDeadline.async_wait([self = shared_from_this()](beast::error_code error) {
            if (!error)
                self->abort();
        });
        write([self = shared_from_this(), done = std::move(done)](beast::error_code error,
                                                                  std::size_t) mutable {
            self->m_writeDeadline.cancel();
            done(error);
        });
    }

    // After the whole answer: the next request, or the end of the connection.
    void answered(const beast::error_code &error, bool keepAlive)
    {
        if (error)
            return close();
        if (!keepAlive)
            return drainAndClose();
        waitForRequest();
    }

    // An answer whose body is written as its handler's stream produces it, piece after piece
    // (chunked; to the end of the connection for HTTP/1.0). Each piece is produced on a worker
    // and must be taken within writeTimeout like a whole answer; one piece at a time is held.
    struct StreamedAnswer
    {
        BodyStream pieces;
        std::shared_ptr<AnswerBudget::Share> share;
        http::response<http::empty_body> head;
        std::optional<http::response_serializer<http::empty_body>> serializer;
        bool chunked = false;
        std::string piece;
        std::string failure;
    };

    void answerStreamed(HttpResponse response, bool keepAlive,
                        std::unique_ptr<AnswerBudget::Share> share)
    {
        auto answer = std::make_shared<StreamedAnswer>();
        answer->pieces = std::move(response.stream);
        answer->share = std::move(share);
        answer->head =
            http::response<http::empty_body>(static_cast<http::status>(response.status), m_version);
        // Without chunks, only the end of the connection ends the body.
        answer->chunked = m_version >= 11;
        setHead(answer->head, response, keepAlive && answer->chunked);
        answer->head.chunked(answer->chunked);
        answer->serializer.emplace(answer->head);
        logAnswer(response.status);
        writeBeforeDeadline(
            [this, answer](auto done) {
                http::async_write_header(m_stream, *answer->serializer, std::move(done));
            },
            [self = shared_from_this(), answer](beast::error_code error) {
                if (error)
                    return self->close();
                if (self->m_head)
                    return self->answered(error, answer->head.keep_alive());
                self->producePiece(answer);
            });
    }

    void producePiece(const std::shared_ptr<StreamedAnswer> &answer)
    {
        asio::post(
            m_engine.m_workers,
            [self = shared_from_this(), answer, work = asio::make_work_guard(m_engine.m_io)] {
                try {
                    answer->piece = answer->pieces();
                } catch (const std::exception &error) {
                    answer->failure = error.what();
                } catch (...) {
                    answer->failure = "unknown exception";
                }
                asio::post(self->m_engine.m_io, [self, answer] { self->writePiece(answer); });
            });
    }

    void writePiece(const std::shared_ptr<StreamedAnswer> &answer)
    {
        if (!answer->failure.empty()) {
            std::fprintf(stderr, "%s %s %s failed: %s\n", nowIsoUtc().c_str(),
                         escapedForLog(m_method).c_str(), escapedForLog(m_path).c_str(),
                         escapedForLog(answer->failure).c_str());
            return abort();
        }
        // A stop does not wait for the end of a long answer.
        if (m_engine.m_stopping)
            return abort();
        const bool last = answer->piece.empty();
        if (last && !answer->chunked)
            return answered({}, false);
        if (answer->chunked) {
            char size[20];
            std::snprintf(size, sizeof size, "%zx\r\n", answer->piece.size());
            answer->piece = size + std::move(answer->piece) + "\r\n";
        }
        writeBeforeDeadline(
            [this, answer](auto done) {
                asio::async_write(m_stream, asio::buffer(answer->piece), std::move(done));
            },
            [self = shared_from_this(), answer, last](beast::error_code error) {
                if (error || last)
                    return self->answered(error, answer->head.keep_alive());
                self->producePiece(answer);
            });
    }

    // Sends the end of the stream, then reads and drops what the client still sends, for a
    // bounded time and amount, before closing. On TLS the end is a close_notify, after which
    // OpenSSL reads and drops what the client still sends until the client's own, within the
    // same time.
    void drainAndClose()
    {
        if (m_engine.m_stopping)
            return close();
        m_draining = true;
        transport().expires_after(drainTimeout);
        if constexpr (tls) {
            m_stream.async_shutdown(
                [self = shared_from_this()](beast::error_code) { self->close(); });
        } else {
            beast::error_code ignored;
            transport().socket().shutdown(tcp::socket::shutdown_send, ignored);
            drain();
        }
    }

    void drain()
    {
        m_buffer.clear();
        m_stream.async_read_some(
            m_buffer.prepare(readChunk),
            [self = shared_from_this()](beast::error_code error, std::size_t received) {
                self->m_drained += received;
                if (error || self->m_drained > drainBytes)
                    return self->close();
                self->drain();
            });
    }

    // Closes with a reset: the system discards what it still had to send.
    void abort()
    {
        if (!transport().socket().is_open())
            return;
        beast::error_code ignored;
        transport().socket().set_option(asio::socket_base::linger(true, 0), ignored);
        transport().close();
    }

    void close()
    {
        if (!transport().socket().is_open())
            return;
        beast::error_code ignored;
        transport().socket().shutdown(tcp::socket::shutdown_both, ignored);
        transport().close();
    }

    Stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    http::response<http::empty_body> m_continue;
    asio::steady_timer m_writeDeadline{m_stream.get_executor()};
    std::string m_method;
    std::string m_path;
    unsigned m_version = 11;
    bool m_head = false;
    bool m_busy = false;
    bool m_draining = false;
    std::size_t m_drained = 0;
};

void HttpServer::Engine::useTls(const std::filesystem::path &certificateChain,
                                const std::filesystem::path &privateKey)
{
    m_tls.emplace(tlsServerContext(certificateChain, privateKey));
    if (const auto expired = certificateExpiry(*m_tls))
        std::fprintf(stderr,
                     "fiscadesk-server: attention : le certificat %s a expiré (%s) ; les clients "
                     "refuseront la connexion\n",
                     certificateChain.c_str(), expired->c_str());
}

int HttpServer::Engine::bind(const std::string &host, int port)
{
    beast::error_code error;
    tcp::resolver resolver(m_io);
    const auto found = resolver.resolve(host, std::to_string(port), error);
    if (error || found.empty())
        return -1;
    const tcp::endpoint endpoint = *found.begin();
    m_acceptor.open(endpoint.protocol(), error);
    if (error)
        return -1;
    // SO_REUSEADDR only: a second server on the same port must fail to bind, not share it.
    m_acceptor.set_option(asio::socket_base::reuse_address(true), error);
    if (!error)
        m_acceptor.bind(endpoint, error);
    if (!error)
        m_acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        m_acceptor.close(error);
        return -1;
    }
    return m_acceptor.local_endpoint().port();
}

bool HttpServer::Engine::boundToLoopback() const
{
    beast::error_code error;
    const auto endpoint = m_acceptor.local_endpoint(error);
    return !error && endpoint.address().is_loopback();
}

void HttpServer::Engine::accept()
{
    m_acceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
        if (m_stopping || error == asio::error::operation_aborted)
            return;
        if (error) {
            // Out of descriptors, most likely: they come back as connections close.
            m_acceptRetry.expires_after(100ms);
            m_acceptRetry.async_wait([this](beast::error_code waitError) {
                if (!waitError && !m_stopping)
                    accept();
            });
            return;
        }
        std::shared_ptr<Connection> connection;
        {
            std::lock_guard lock(m_connectionsMutex);
            if (m_connections.size() < m_maxConnections) {
                beast::error_code ignored;
                socket.set_option(tcp::no_delay(true), ignored);
                if (m_tls)
                    connection = std::make_shared<ClientConnection<TlsStream>>(
                        *this, std::move(socket), *m_tls);
                else
                    connection = std::make_shared<ClientConnection<beast::tcp_stream>>(
                        *this, std::move(socket));
                m_connections.emplace(connection.get(), connection);
            }
        }
        if (connection)
            connection->start();
        accept(); // a socket refused for the limit is closed as it goes out of scope
    });
}

HttpResponse HttpServer::Engine::respond(const HttpRequest &request, const RouteMatch &route) const
{
    HttpResponse response;
    std::string failure;
    try {
        m_router.dispatch(request, route, response);
        if (response.status >= 400 && response.body.empty())
            sendError(response, response.status, defaultErrorMessage(response.status));
        return response;
    } catch (const ServiceUnavailable &error) {
        std::fprintf(stderr, "%s %s %s unavailable: %s\n", nowIsoUtc().c_str(),
                     escapedForLog(request.method).c_str(), escapedForLog(request.path).c_str(),
                     escapedForLog(error.what()).c_str());
        HttpResponse unavailable;
        unavailable.setHeader("Retry-After", "1");
        sendError(unavailable, 503,
                  "Service momentanément indisponible : la base de données ne répond pas. "
                  "Réessayez dans un instant.");
        return unavailable;
    } catch (const std::exception &error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown exception";
    }
    std::fprintf(stderr, "%s %s %s failed: %s\n", nowIsoUtc().c_str(),
                 escapedForLog(request.method).c_str(), escapedForLog(request.path).c_str(),
                 escapedForLog(failure).c_str());
    HttpResponse internalError;
    sendError(internalError, 500, defaultErrorMessage(500));
    return internalError;
}

bool HttpServer::Engine::run()
{
    m_running.emplace(m_io.get_executor());
    accept();
    m_io.run();
    m_workers.join();
    m_authorityWorkers.join();
    return true;
}

void HttpServer::Engine::stop()
{
    asio::post(m_io, [this] {
        if (m_stopping)
            return;
        m_stopping = true;
        beast::error_code ignored;
        m_acceptor.close(ignored);
        m_acceptRetry.cancel();
        m_running.reset();
        std::vector<std::shared_ptr<Connection>> open;
        {
            std::lock_guard lock(m_connectionsMutex);
            for (const auto &[address, connection] : m_connections)
                if (auto alive = connection.lock())
                    open.push_back(std::move(alive));
        }
        for (const auto &connection : open)
            connection->stopServing();
    });
}

HttpServer::HttpServer(const Router &router) : m_engine(std::make_unique<Engine>(router)) {}

HttpServer::~HttpServer() = default;

void HttpServer::useTls(const std::filesystem::path &certificateChain,
                        const std::filesystem::path &privateKey)
{
    m_engine->useTls(certificateChain, privateKey);
}

bool HttpServer::usesTls() const { return m_engine->usesTls(); }

int HttpServer::bind(const std::string &host, int port) { return m_engine->bind(host, port); }

bool HttpServer::boundToLoopback() const { return m_engine->boundToLoopback(); }

bool HttpServer::run() { return m_engine->run(); }

void HttpServer::stop() { m_engine->stop(); }
