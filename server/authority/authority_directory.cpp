#include "authority/authority_directory.h"

#include "security/secret_box.h"
#include "store/accounts.h"

namespace fiscadesk::authority {

std::shared_ptr<Authority> AuthorityDirectory::forCompany(const store::Company& company) const {
    if (company.environment == "test")
        return std::shared_ptr<Authority>(std::shared_ptr<Authority>(), &simulator_);
    if (!company.authorityUrl || company.authorityUrl->empty() || !company.sealedAuthorityToken)
        return nullptr;
    return std::make_shared<EmcfRelay>(*company.authorityUrl,
                                       secrets_.open(*company.sealedAuthorityToken), timeouts_);
}

}  // namespace fiscadesk::authority
