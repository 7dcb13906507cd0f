#pragma once

#include <chrono>

namespace fiscadesk::store {
class Database;
}
namespace fiscadesk::security {
class PasswordHasher;
class LoginThrottle;
}  // namespace fiscadesk::security
namespace fiscadesk::http {
class Authenticator;
}
namespace fiscadesk::invoicing {
class InvoiceWorkflow;
}

namespace fiscadesk::api {

// What the endpoints share. Owned by the caller, which outlives the HTTP server.
struct ServerContext {
    store::Database& database;
    const security::PasswordHasher& hasher;
    security::LoginThrottle& throttle;
    const http::Authenticator& authenticator;
    std::chrono::seconds tokenLifetime;
    invoicing::InvoiceWorkflow& workflow;
};

}  // namespace fiscadesk::api
