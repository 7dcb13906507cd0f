/*
 * Turns search text into pieces of a query in which nothing is read as syntax: FTS5 phrases with
 * their quotes doubled, which the trigram query is built from, or a LIKE pattern escaped with
 * backslashes.
 */
#include "store/full_text.h"

#include <vector>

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

std::string coveringTrigrams(const std::string &text)
{
    // Where each character starts, and the end.
    std::vector<std::size_t> starts;
    // Bytes of the form 10xxxxxx continue a UTF-8 character; skipping them keeps every slice on
    // whole characters.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    const std::size_t characters = starts.size();
    starts.push_back(text.size());
    std::string query;
    const auto add = [&](std::size_t first) {
        if (!query.empty())
            query += ' ';
        query += quotedPhrase(text.substr(starts[first], starts[first + 3] - starts[first]));
    };
    // Every third one, then the last, so that each character is in one of them.
    for (std::size_t first = 0; first + 3 <= characters; first += 3)
        add(first);
    // Eight characters give trigrams at 0 and 3, then an overlapping one at 5; six need no extra.
    if (characters % 3 != 0)
        add(characters - 3);
    return query;
}

std::string likeContaining(const std::string &text)
{
    std::string pattern = "%";
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + '%';
}
