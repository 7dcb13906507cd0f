#pragma once

#include <chrono>

class Database;
class PasswordHasher;
class LoginThrottle;
class Authenticator;
class InvoiceWorkflow;

// What the endpoints share. Owned by the caller, which outlives the HTTP server.
struct ServerContext
{
    Database &database;
    const PasswordHasher &hasher;
    LoginThrottle &throttle;
    const Authenticator &authenticator;
    std::chrono::seconds tokenLifetime;
    InvoiceWorkflow &workflow;
};
