#pragma once

#include "http/router.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

// The HTTP front: an event loop on one thread holds every connection, idle or slow, without a
// thread each; complete requests run on a pool of workers, so that slow database or authority
// work never holds the loop. It applies the server's limits (header size and time, body size
// whatever its framing, idle keep-alive), answers every refusal with a JSON body, and logs one
// line per request on standard error. It serves plain HTTP, or HTTPS once given a certificate.
class HttpServer
{
public:
    static constexpr std::size_t maxBodyBytes = 1024 * 1024;
    // The largest piece of a streamed answer (HttpResponse::stream): the memory it holds.
    static constexpr std::size_t streamPieceBytes = 64 * 1024;

    explicit HttpServer(const Router &router);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Serves HTTPS (TLS 1.2 and later) with this certificate chain and private key, PEM files,
    // instead of plain HTTP; before run(). Throws TlsSetupError, a French text, when either
    // cannot be used; logs a warning when the certificate has expired.
    void useTls(const std::filesystem::path &certificateChain,
                const std::filesystem::path &privateKey);
    bool usesTls() const;
    // Binds the address; port 0 picks a free one. Gives the bound port, or -1.
    int bind(const std::string &host, int port);
    // Whether the bound address is one of this machine's loopback addresses (127.0.0.0/8, ::1).
    bool boundToLoopback() const;
    // Serves until stop() is called, then lets the requests being handled finish and answer.
    bool run();
    // From any thread, at any moment, before run() as well: run() then returns at once.
    void stop();

private:
    class Engine;
    std::unique_ptr<Engine> m_engine;
};
