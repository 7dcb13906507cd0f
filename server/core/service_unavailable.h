#pragma once

#include <stdexcept>
#include <string>

// Something the server needs is out of reach for now (its database): the request may succeed
// when tried again. what() is for the log; the answer is a 503 with a French text.
class ServiceUnavailable : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
