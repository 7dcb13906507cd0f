/*
 * Builds the JSON body of a refusal, shared by relay and simulator.
 */
#include "authority/authority.h"

Json authorityRefusal(const std::string &code, const std::string &description)
{
    return Json{{"errorCode", code}, {"errorDesc", description}};
}
