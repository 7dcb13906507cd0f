#pragma once

#include "authority/authority.h"
#include "authority/emcf_relay.h"

#include <memory>

namespace fiscadesk::store {
struct Company;
}
namespace fiscadesk::security {
class SecretBox;
}

namespace fiscadesk::authority {

// Which authority a company's invoices go to: the simulator for the environment "test", the
// e-MCF relay (with the company's own URL and token) for any other.
class AuthorityDirectory {
public:
    AuthorityDirectory(Authority& simulator, const security::SecretBox& secrets,
                       RelayTimeouts timeouts)
        : simulator_(simulator), secrets_(secrets), timeouts_(timeouts) {}

    // Nothing when the company needs the relay and has no URL or token set.
    std::shared_ptr<Authority> forCompany(const store::Company& company) const;

private:
    Authority& simulator_;
    const security::SecretBox& secrets_;
    RelayTimeouts timeouts_;
};

}  // namespace fiscadesk::authority
