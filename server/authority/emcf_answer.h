#pragma once

#include "authority/authority.h"

#include <string>

// How the relay reads an answer of the authority's e-MCF API: a 2xx status with a JSON object
// is accepted with that object; a 2xx status with anything else is an invalid response; any
// other status is a refusal whose "errorCode" and "errorDesc" are always texts: the
// authority's own when it gave them (a value of another kind written as JSON text), else ours.
AuthorityAnswer readEmcfAnswer(int status, const std::string &body);
