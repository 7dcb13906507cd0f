/*
 * Checks a key's length, then each byte: space, DEL and accented letters fail.
 */
#include "invoicing/idempotency_key.h"

bool isValidIdempotencyKey(const std::string &key)
{
    if (key.empty() || key.size() > 255)
        return false;
    for (const unsigned char c : key)
        if (c < 0x21 || c > 0x7E)
            return false;
    return true;
}
