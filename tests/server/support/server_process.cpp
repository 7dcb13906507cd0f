/*
 * Makes HTTP and HTTPS clients for a running test server, with helpers to log in and read answers.
 * A test usually creates its accounts with TwoCompanies, starts the server, logs in for a token,
 * then sends that token through bearer with its later requests.
 */
#include "support/server_process.h"

#include "private_postgres.h"

#include <stdexcept>

httplib::Client ServerProcess::client() const
{
    httplib::Client client("127.0.0.1", port());
    client.set_connection_timeout(5);
    client.set_read_timeout(30);
    // Small requests leave at once instead of waiting for earlier data to be acknowledged.
    client.set_tcp_nodelay(true);
    return client;
}

httplib::Client ServerProcess::tlsClient(const std::filesystem::path &caFile) const
{
    // The https scheme makes httplib choose its TLS client; a bare host and port would give plain
    // HTTP.
    httplib::Client client("https://127.0.0.1:" + std::to_string(port()));
    client.set_ca_cert_path(caFile.c_str());
    client.enable_server_certificate_verification(true);
    client.set_connection_timeout(5);
    client.set_read_timeout(30);
    client.set_tcp_nodelay(true);
    return client;
}

Json body(const httplib::Result &result)
{
    // A request that got no answer gives null too, so a caller who must tell it from a body that
    // is not JSON has to test the result itself.
    if (!result)
        return nullptr;
    // With exceptions turned off, a parse failure comes back as a discarded value, turned here
    // into null.
    auto parsed = Json::parse(result->body, nullptr, false);
    return parsed.is_discarded() ? Json(nullptr) : parsed;
}

std::string login(httplib::Client &client, const std::string &email, const std::string &password)
{
    const auto result = client.Post(
        "/api/v1/login", Json{{"email", email}, {"password", password}}.dump(), "application/json");
    if (!result || result->status != 200)
        throw std::runtime_error("login refused for " + email);
    return body(result)["token"].get<std::string>();
}

httplib::Headers bearer(const std::string &token) { return {{"Authorization", "Bearer " + token}}; }

TwoCompanies::TwoCompanies(DataFolder &data)
{
    data.addCompany("Société A", ifuA);
    data.addCompany("Société B", ifuB);
    data.addUser(emailA, "Alice Adjovi", ifuA, password);
    data.addUser(emailB, "Bruno Bio", ifuB, password);
}

bool onPostgres() { return !testPostgresFolder().empty(); }
