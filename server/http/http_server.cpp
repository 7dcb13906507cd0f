#include "http/http_server.h"

#include "core/clock.h"
#include "http/json_response.h"

#include <cstdio>
#include <sys/socket.h>
#include <exception>

namespace fiscadesk::http {
namespace {

// Enough workers that every keep-alive connection of a busy client gets its own.
constexpr std::size_t kWorkerThreads = 64;

void logRequest(const httplib::Request& request, const httplib::Response& response) {
    // Method, path and status only: never the query, headers or body, which may carry
    // passwords, tokens or customer data.
    std::fprintf(stderr, "%s %s %s %d\n", core::nowIsoUtc().c_str(), request.method.c_str(),
                 request.path.c_str(), response.status);
}

}  // namespace

HttpServer::HttpServer(const Router& router) : router_(router) {
    server_.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server_.set_payload_max_length(kMaxBodyBytes);
    server_.set_keep_alive_max_count(100000);
    server_.set_keep_alive_timeout(5);
    server_.set_read_timeout(10, 0);
    server_.set_write_timeout(30, 0);
    server_.set_tcp_nodelay(true);
    // SO_REUSEADDR only: a second server on the same port must fail to bind, not share it.
    server_.set_socket_options([this](socket_t socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listeningSocket_ = socket;
    });

    const auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
        router_.dispatch(request, response);
    };
    server_.Get(".*", dispatch);
    server_.Post(".*", dispatch);
    server_.Put(".*", dispatch);
    server_.Delete(".*", dispatch);
    server_.Patch(".*", dispatch);
    server_.Options(".*", dispatch);

    server_.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request&, httplib::Response& response) {
            if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
            sendError(response, response.status, defaultErrorMessage(response.status));
            return httplib::Server::HandlerResponse::Handled;
        }));
    server_.set_exception_handler(
        [](const httplib::Request& request, httplib::Response& response, std::exception_ptr error) {
            std::string what = "unknown exception";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            std::fprintf(stderr, "%s %s %s failed: %s\n", core::nowIsoUtc().c_str(),
                         request.method.c_str(), request.path.c_str(), what.c_str());
            sendError(response, 500, defaultErrorMessage(500));
        });
    server_.set_logger(logRequest);
}

int HttpServer::bind(const std::string& host, int port) {
    const int bound = port == 0 ? server_.bind_to_any_port(host)
                                : (server_.bind_to_port(host, port) ? port : -1);
    // The library listens with a backlog of 5, too short for a burst of new connections: they
    // would be dropped. Listening again only lengthens the queue.
    if (bound > 0 && listeningSocket_ >= 0) ::listen(listeningSocket_, SOMAXCONN);
    return bound;
}

bool HttpServer::run() { return server_.listen_after_bind(); }

void HttpServer::stop() { server_.stop(); }

}  // namespace fiscadesk::http
