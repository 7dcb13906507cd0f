/*
 * Starts two server processes, wired so that one sends its invoices to the other, and steers the
 * second over HTTP. After construction a test uses `server` with `token`, changes the simulator's
 * answers through behave() and counts what arrived by searching its log.
 */
#include "support/relay_setup.h"

#include <stdexcept>

RelaySetup::RelaySetup(std::vector<std::string> serverArguments,
                       std::vector<std::string> simulatorArguments)
{
    // The order matters: the simulator's port is known once it runs, and the company's authority
    // address built from it is stored before the invoicing server starts.
    simulator = std::make_unique<ServerProcess>(simulatorData, simulatorArguments, "authority-sim");
    addRelayCompany(serverData, "http://127.0.0.1:" + std::to_string(simulator->port()));
    server = std::make_unique<ServerProcess>(serverData, serverArguments);
    auto client = server->client();
    token = login(client, email, password);
}

void RelaySetup::addRelayCompany(DataFolder &data, const std::string &authorityUrl)
{
    data.addCompany("Relais", ifu, "sfe-test");
    data.addUser(email, "Rita Relais", ifu, password);
    const auto set =
        runServerCommand(data.command("set-authority", {"--company", ifu, "--url", authorityUrl}),
                         std::string(authorityToken) + "\n");
    if (set.exitCode != 0)
        throw std::runtime_error("set-authority failed: " + set.err);
}

void RelaySetup::behave(const std::string &operation, int delayMs, bool refuse)
{
    auto client = simulator->client();
    const auto result =
        client.Put("/simulator/behaviour",
                   Json{{"operation", operation}, {"delayMs", delayMs}, {"refuse", refuse}}.dump(),
                   "application/json");
    if (!result || result->status != 200)
        throw std::runtime_error("behaviour not set");
}

void RelaySetup::normal()
{
    for (const char *operation : {"submit", "confirm", "cancel"})
        behave(operation, 0, false);
}

int RelaySetup::simulatorSubmissions() const { return simulatorRequests("POST /api/invoice"); }

int RelaySetup::simulatorRequests(const std::string &methodAndPath) const
{
    const auto log = simulator->log();
    // The space ends the path, so "POST /api/invoice" does not count a longer one such as "POST
    // /api/invoice/UID/confirm".
    const auto line = methodAndPath + " ";
    int count = 0;
    for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++count;
    return count;
}
