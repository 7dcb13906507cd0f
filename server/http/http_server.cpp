#include "http/http_server.h"

#include "core/clock.h"
#include "http/json_response.h"

#include <cstdio>
#include <exception>
#include <sys/socket.h>

namespace {

// Enough workers that every keep-alive connection of a busy client gets its own.
constexpr std::size_t workerThreads = 64;

void logRequest(const httplib::Request &request, const httplib::Response &response)
{
    // Method, path and status only: never the query, headers or body, which may carry
    // passwords, tokens or customer data.
    std::fprintf(stderr, "%s %s %s %d\n", nowIsoUtc().c_str(), request.method.c_str(),
                 request.path.c_str(), response.status);
}

} // namespace

HttpServer::HttpServer(const Router &router) : m_router(router)
{
    m_server.new_task_queue = [] { return new httplib::ThreadPool(workerThreads); };
    m_server.set_payload_max_length(maxBodyBytes);
    m_server.set_keep_alive_max_count(100000);
    m_server.set_keep_alive_timeout(5);
    m_server.set_read_timeout(10, 0);
    m_server.set_write_timeout(30, 0);
    m_server.set_tcp_nodelay(true);
    // SO_REUSEADDR only: a second server on the same port must fail to bind, not share it.
    m_server.set_socket_options([this](socket_t socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        m_listeningSocket = socket;
    });

    const auto dispatch = [this](const httplib::Request &request, httplib::Response &response) {
        m_router.dispatch(request, response);
    };
    m_server.Get(".*", dispatch);
    m_server.Post(".*", dispatch);
    m_server.Put(".*", dispatch);
    m_server.Delete(".*", dispatch);
    m_server.Patch(".*", dispatch);
    m_server.Options(".*", dispatch);

    m_server.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request &, httplib::Response &response) {
            if (!response.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            sendError(response, response.status, defaultErrorMessage(response.status));
            return httplib::Server::HandlerResponse::Handled;
        }));
    m_server.set_exception_handler(
        [](const httplib::Request &request, httplib::Response &response, std::exception_ptr error) {
            std::string what = "unknown exception";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                what = e.what();
            } catch (...) {}
            std::fprintf(stderr, "%s %s %s failed: %s\n", nowIsoUtc().c_str(),
                         request.method.c_str(), request.path.c_str(), what.c_str());
            sendError(response, 500, defaultErrorMessage(500));
        });
    m_server.set_logger(logRequest);
}

int HttpServer::bind(const std::string &host, int port)
{
    const int bound = port == 0 ? m_server.bind_to_any_port(host)
                                : (m_server.bind_to_port(host, port) ? port : -1);
    // The library listens with a backlog of 5, too short for a burst of new connections: they
    // would be dropped. Listening again only lengthens the queue.
    if (bound > 0 && m_listeningSocket >= 0)
        ::listen(m_listeningSocket, SOMAXCONN);
    return bound;
}

bool HttpServer::run() { return m_server.listen_after_bind(); }

void HttpServer::stop() { m_server.stop(); }
