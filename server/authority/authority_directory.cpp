/*
 * Picks the authority for a company on each call: the shared simulator, or a relay freshly built
 * from the company's URL and opened token. A null result covers both missing settings and a token
 * that cannot be opened.
 */
#include "authority/authority_directory.h"

#include "security/secret_box.h"
#include "store/accounts.h"

#include <cstdio>

bool usesSimulator(const Company &company) { return company.environment == "test"; }

std::shared_ptr<Authority> AuthorityDirectory::forCompany(const Company &company) const
{
    // An aliasing pointer without an owner: it never deletes the simulator, which must therefore
    // outlive it.
    if (usesSimulator(company))
        return std::shared_ptr<Authority>(std::shared_ptr<Authority>(), &m_simulator);
    if (!company.authorityUrl || company.authorityUrl->empty() || !company.sealedAuthorityToken)
        return nullptr;
    try {
        return std::make_shared<EmcfRelay>(
            *company.authorityUrl, m_secrets.open(*company.sealedAuthorityToken), m_timeouts);
    } catch (const std::exception &error) {
        // A token sealed with another key (the key file was lost or replaced): set it again.
        std::fprintf(stderr, "authority token of company %s unusable: %s\n", company.ifu.c_str(),
                     error.what());
        return nullptr;
    }
}
