#pragma once

#include "authority/authority.h"
#include "authority/emcf_relay.h"

#include <memory>

struct Company;
class SecretBox;

// True when the company's invoices go to the built-in simulator (environment "test").
bool usesSimulator(const Company &company);

// Which authority a company's invoices go to: the simulator for the environment "test", the
// e-MCF relay (with the company's own URL and token) for any other.
class AuthorityDirectory
{
public:
    AuthorityDirectory(Authority &simulator, const SecretBox &secrets, RelayTimeouts timeouts)
        : m_simulator(simulator), m_secrets(secrets), m_timeouts(timeouts)
    {}

    // Nothing when the company needs the relay and has no URL or token set.
    std::shared_ptr<Authority> forCompany(const Company &company) const;

private:
    Authority &m_simulator;
    const SecretBox &m_secrets;
    RelayTimeouts m_timeouts;
};
