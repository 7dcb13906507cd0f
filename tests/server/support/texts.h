#pragma once

#include <string>

// `text` written `times` times: a long text of a known number of characters.
inline std::string repeated(const std::string &text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}
