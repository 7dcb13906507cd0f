#pragma once

#include "core/json.h"
#include "server_launcher.h"

#include <httplib.h>

#include <filesystem>
#include <string>

// The shared launcher of fiscadesk-server, with an HTTP client of the API it serves.
class ServerProcess : public ServerLauncher
{
public:
    using ServerLauncher::ServerLauncher;

    httplib::Client client() const;
    // An HTTPS client of the server (started with --tls-cert), which trusts only the
    // certificate authority whose certificate is in `caFile`.
    httplib::Client tlsClient(const std::filesystem::path &caFile) const;
};

// True when the tests run against PostgreSQL: what concerns the SQLite file alone (its
// backups, its migrations, its locks) is not there to test.
bool onPostgres();

// The JSON body of an answer (null when it is not JSON).
Json body(const httplib::Result &result);

// Logs in and gives the bearer token; throws on refusal.
std::string login(httplib::Client &client, const std::string &email, const std::string &password);

httplib::Headers bearer(const std::string &token);

// The standard set-up of most tests: two companies with one user each.
struct TwoCompanies
{
    static constexpr const char *ifuA = "1000000000001";
    static constexpr const char *ifuB = "2000000000002";
    static constexpr const char *emailA = "alice@a.example";
    static constexpr const char *emailB = "bruno@b.example";
    static constexpr const char *password = "correct horse battery";

    explicit TwoCompanies(DataFolder &data);
};
