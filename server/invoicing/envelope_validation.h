#pragma once

#include "core/json.h"

#include <functional>
#include <string>
#include <vector>

// Checks an invoice envelope as the client sends it and gives the French description of every
// problem (empty when it is valid): "type" FV/EV/FA/EA; "ifu" the company's; "operator" with a
// name; 1 to 20 "items" (text "name", integer "price" >= 0, real "quantity" > 0, "taxGroup"
// A-F, optional integer "taxSpecific" >= 0, optional text "code"); "payment" a list of
// {"name": one of the seven kinds, "amount": integer >= 0}; "reference" for FA/EA: 24
// characters that `isKnownReference` accepts in their canonical (upper-case) form; "aib"
// absent, "A" or "B"; "client" optional, with text members "ifu", "name", "contact",
// "address". Every text is at most maxTextCharacters long. No other member, at any level, is
// accepted.
std::vector<std::string>
validateEnvelope(const Json &envelope, const std::string &companyIfu,
                 const std::function<bool(const std::string &)> &isKnownReference);

// The AIB group of a valid envelope, when it has one.
std::optional<std::string> aibGroup(const Json &envelope);
