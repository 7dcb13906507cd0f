#pragma once

#include "http/router.h"

#include <httplib.h>
#include <string>

// The HTTP front: cpp-httplib with the server's limits, a JSON body on every refusal, one log
// line per request on standard error, and every request handed to the router.
class HttpServer
{
public:
    static constexpr std::size_t maxBodyBytes = 1024 * 1024;

    explicit HttpServer(const Router &router);

    // Binds the address; port 0 picks a free one. Gives the bound port, or -1.
    int bind(const std::string &host, int port);
    // Serves until stop() is called.
    bool run();
    void stop();

private:
    const Router &m_router;
    httplib::Server m_server;
    int m_listeningSocket = -1;
};
