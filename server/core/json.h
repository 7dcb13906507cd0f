#pragma once

#include <nlohmann/json.hpp>

// The one JSON type of the server: members keep their order, and integers stay apart from
// reals (2 is not 2.0), as received and as sent.
using Json = nlohmann::ordered_json;
