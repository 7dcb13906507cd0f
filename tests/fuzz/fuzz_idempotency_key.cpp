// The server's rule for an Idempotency-Key header. Input: the header's value.
#include "fuzz_support.h"
#include "invoicing/idempotency_key.h"

#include <algorithm>
#include <cctype>

// Compares isValidIdempotencyKey with an independent statement of its rule, on arbitrary bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string key(inputText(data, size));
    // std::all_of is true for an empty key, so emptiness needs its own test below.
    const bool visible = std::all_of(key.begin(), key.end(),
                                     [](unsigned char c) { return c < 0x80 && std::isgraph(c); });
    require(isValidIdempotencyKey(key) == (!key.empty() && key.size() <= 255 && visible),
            "a key is 1 to 255 visible ASCII characters");
    return 0;
}
