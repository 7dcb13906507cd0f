/*
 * Measures and checks texts in characters rather than bytes: characterCount looks only at byte
 * patterns, while isPrintableLine decodes each code point and stops at the first one it refuses.
 */
#include "core/text_limits.h"

#include <utf8proc.h>

std::size_t characterCount(const std::string &text)
{
    std::size_t count = 0;
    // Continuation bytes (10xxxxxx) are skipped: "É" is C3 89 and counts once.
    for (const unsigned char c : text)
        count += (c & 0xC0) != 0x80;
    return count;
}

std::string tooLongMessage(const std::string &what)
{
    return what + " ne doit pas dépasser " + std::to_string(maxTextCharacters) + " caractères.";
}

bool isPrintableLine(const std::string &text, std::size_t maxCharacters)
{
    const auto *bytes = reinterpret_cast<const utf8proc_uint8_t *>(text.data());
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    std::size_t characters = 0;
    for (utf8proc_ssize_t at = 0; at < size;) {
        utf8proc_int32_t codePoint = -1;
        const auto length = utf8proc_iterate(bytes + at, size - at, &codePoint);
        // The limit is tested before the category, so with a maximum of 3 the fourth character
        // ends the loop. An empty text passes.
        if (length <= 0 || ++characters > maxCharacters)
            return false;
        // Tabs and newlines fall under CC.
        switch (utf8proc_category(codePoint)) {
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO:
        case UTF8PROC_CATEGORY_CN:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP: return false;
        default: break;
        }
        at += length;
    }
    return true;
}
