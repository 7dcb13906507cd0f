#include "core/text_fold.h"

#include <cstdlib>
#include <utf8proc.h>

namespace {

constexpr auto foldOptions = static_cast<utf8proc_option_t>(
    UTF8PROC_STABLE | UTF8PROC_COMPAT | UTF8PROC_COMPOSE | UTF8PROC_STRIPMARK | UTF8PROC_CASEFOLD);

std::string foldValid(std::string_view text)
{
    utf8proc_uint8_t *folded = nullptr;
    const auto length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t *>(text.data()),
                     static_cast<utf8proc_ssize_t>(text.size()), &folded, foldOptions);
    if (length < 0)
        return {};
    std::string result(reinterpret_cast<char *>(folded), static_cast<std::size_t>(length));
    std::free(folded);
    return result;
}

// Keeps only the well-formed UTF-8 sequences of the text.
std::string validUtf8(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    const auto *bytes = reinterpret_cast<const utf8proc_uint8_t *>(text.data());
    utf8proc_ssize_t remaining = static_cast<utf8proc_ssize_t>(text.size());
    while (remaining > 0) {
        utf8proc_int32_t codepoint = 0;
        const auto used = utf8proc_iterate(bytes, remaining, &codepoint);
        if (used < 0) {
            ++bytes;
            --remaining;
            continue;
        }
        kept.append(reinterpret_cast<const char *>(bytes), static_cast<std::size_t>(used));
        bytes += used;
        remaining -= used;
    }
    return kept;
}

} // namespace

std::string foldForSearch(std::string_view text)
{
    std::string folded = foldValid(text);
    // Only malformed UTF-8 fails here: fold what is left of it.
    if (folded.empty() && !text.empty())
        folded = foldValid(validUtf8(text));
    // SQLite's full-text queries end at a NUL character: neither the searched texts nor the
    // queries keep one.
    std::erase(folded, '\0');
    return folded;
}
