/*
 * Cleans and checks the client fields of a JSON body. validateClient reads each field through one
 * lambda that trims it and records problems, applies the rules for name and IFU, and returns
 * either the fields or the whole list of problems, never both.
 */
#include "core/client_validation.h"

#include "core/text_limits.h"

#include <utf8proc.h>

#include <algorithm>

namespace {

// White space (Unicode's space separators and the ASCII controls) and the invisible characters
// that show as nothing (zero-width space, joiners, word joiner, byte order mark).
bool isBlank(utf8proc_int32_t codePoint)
{
    switch (codePoint) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x180E:
    case 0x200B:
    case 0x200C:
    case 0x200D:
    case 0x2060:
    case 0xFEFF: return true;
    default: break;
    }
    // The categories cover spaces such as U+00A0 and U+3000; the characters listed above are
    // controls or format characters, which belong to other categories.
    const auto category = utf8proc_category(codePoint);
    return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL
        || category == UTF8PROC_CATEGORY_ZP;
}

} // namespace

// Walks whole code points, so a blank of several bytes is removed entirely, while blanks inside
// the text stay. " Ab " gives first 1 and last 3, thus "Ab"; blanks alone give an empty text.
std::string trimmed(const std::string &text)
{
    const auto *bytes = reinterpret_cast<const utf8proc_uint8_t *>(text.data());
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    // The first and the last byte of the text between blank characters.
    utf8proc_ssize_t first = -1;
    utf8proc_ssize_t last = -1;
    for (utf8proc_ssize_t at = 0; at < size;) {
        utf8proc_int32_t codePoint = -1;
        auto length = utf8proc_iterate(bytes + at, size - at, &codePoint);
        // A byte that is not UTF-8 counts as text.
        const bool blank = length > 0 && isBlank(codePoint);
        // Decoding failed, so the length is not usable; stepping one byte keeps the loop moving.
        if (length <= 0)
            length = 1;
        if (!blank) {
            if (first < 0)
                first = at;
            last = at + length;
        }
        at += length;
    }
    if (first < 0)
        return {};
    return text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(last - first));
}

bool isIfu(const std::string &text)
{
    return text.size() == 13
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::variant<ClientFields, std::vector<std::string>> validateClient(const Json &body)
{
    std::vector<std::string> problems;
    // An absent or null member gives an empty text without a problem. A text that is too long is
    // reported but still returned, so the later checks run on it as well.
    const auto field = [&](const char *key, const char *label) {
        const auto found = body.find(key);
        if (found == body.end() || found->is_null())
            return std::string();
        const std::string what = std::string("Le champ « ") + label + " »";
        if (!found->is_string()) {
            problems.push_back(what + " doit être un texte.");
            return std::string();
        }
        auto text = trimmed(found->get<std::string>());
        if (characterCount(text) > maxTextCharacters)
            problems.push_back(tooLongMessage(what));
        return text;
    };
    // Braces fix the evaluation order from left to right, so these problems are listed in field
    // order.
    ClientFields fields{field("name", "nom"), field("ifu", "IFU"), field("contact", "contact"),
                        field("address", "adresse")};
    // A name of the wrong kind is also empty here and gets both messages.
    if (fields.name.empty())
        problems.push_back("Le nom est requis.");
    // The IFU is optional: only one that is filled in must have the right form.
    if (!fields.ifu.empty() && !isIfu(fields.ifu))
        problems.push_back("IFU invalide : 13 chiffres attendus.");
    if (!problems.empty())
        return problems;
    return fields;
}
