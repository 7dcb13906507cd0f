#include "authority/authority_directory.h"

#include "security/secret_box.h"
#include "store/accounts.h"

#include <cstdio>

namespace fiscadesk::authority {

std::shared_ptr<Authority> AuthorityDirectory::forCompany(const store::Company& company) const {
    if (company.environment == "test")
        return std::shared_ptr<Authority>(std::shared_ptr<Authority>(), &simulator_);
    if (!company.authorityUrl || company.authorityUrl->empty() || !company.sealedAuthorityToken)
        return nullptr;
    try {
        return std::make_shared<EmcfRelay>(*company.authorityUrl,
                                           secrets_.open(*company.sealedAuthorityToken), timeouts_);
    } catch (const std::exception& error) {
        // A token sealed with another key (the key file was lost or replaced): set it again.
        std::fprintf(stderr, "authority token of company %s unusable: %s\n", company.ifu.c_str(),
                     error.what());
        return nullptr;
    }
}

}  // namespace fiscadesk::authority
