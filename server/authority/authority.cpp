#include "authority/authority.h"

namespace fiscadesk::authority {

Json refusal(const std::string& code, const std::string& description) {
    return Json{{"errorCode", code}, {"errorDesc", description}};
}

}  // namespace fiscadesk::authority
