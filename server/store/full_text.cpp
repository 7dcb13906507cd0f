#include "store/full_text.h"

std::string quotedPhrase(const std::string &text)
{
    std::string phrase = "\"";
    for (const char c : text) {
        if (c == '"')
            phrase += '"';
        phrase += c;
    }
    return phrase + '"';
}
