#pragma once

#include "authority/authority.h"

#include <string>

// How the relay reads an answer of the authority's e-MCF API: a 2xx status with a JSON object
// is accepted with that object; a 4xx status whose JSON object carries "errorCode" is a
// refusal whose "errorCode" and "errorDesc" are always texts (a value of another kind written
// as JSON text; our own description when the authority gave none); anything else (a 2xx that
// is not a JSON object, a 5xx, a 4xx without the authority's code) is an invalid response,
// whose outcome is unknown.
AuthorityAnswer readEmcfAnswer(int status, const std::string &body);
