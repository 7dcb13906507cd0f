#pragma once

#include "support/server_process.h"

#include <memory>
#include <string>
#include <vector>

// The invoicing server relaying to the authority simulator served on its own port: the
// company "Relais" (environment "sfe-test") sends its invoices to it with its access token.
class RelaySetup
{
public:
    static constexpr const char *ifu = "5000000000005";
    static constexpr const char *email = "relais@r.example";
    static constexpr const char *password = "relay password";
    static constexpr const char *authorityToken = "emcf-secret-token-0123456789";

    explicit RelaySetup(std::vector<std::string> serverArguments = {},
                        std::vector<std::string> simulatorArguments = {});

    // Adds the company "Relais" and its user to the data folder, its authority at that URL.
    static void addRelayCompany(DataFolder &data, const std::string &authorityUrl);

    // Makes the simulator answer one operation ("submit", "confirm", "cancel") late and/or
    // refuse it; RelaySetup::normal() restores it.
    void behave(const std::string &operation, int delayMs, bool refuse);
    void normal();
    // How many submissions reached the simulator.
    int simulatorSubmissions() const;
    // How many requests with this method and path ("PUT /api/invoice/UID/confirm") reached the
    // simulator, from its log; complete once the simulator has stopped.
    int simulatorRequests(const std::string &methodAndPath) const;

    DataFolder serverData;
    DataFolder simulatorData;
    std::unique_ptr<ServerProcess> simulator;
    std::unique_ptr<ServerProcess> server;
    std::string token; // the user's bearer token at the invoicing server
};
