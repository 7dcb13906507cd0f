/*
 * Splits a command line with the shell's own parser, then converts each argument after the first
 * to UTF-8, keeping a failed conversion as an empty text so that positions do not shift.
 */
#include "command_line.h"

#include <windows.h>

#include <shellapi.h>

namespace {

// The longest argument read, in UTF-16 units: the longest command line Windows accepts.
constexpr int maxArgumentLength = 32767;

std::string utf8Of(const wchar_t *argument)
{
    if (!argument)
        return {};
    // The explicit length keeps the terminator out of the sizes below. An empty argument gives
    // length 0, for which the conversion returns 0, so it ends as an empty text too.
    const int length = int(wcsnlen(argument, maxArgumentLength));
    // The first call only measures; with WC_ERR_INVALID_CHARS it returns 0 for an unpaired
    // surrogate instead of substituting a character.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argument, length, nullptr,
                                         0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string text(size_t(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argument, length, text.data(), size,
                            nullptr, nullptr)
        != size)
        return {};
    return text;
}

} // namespace

std::vector<std::string> argumentsOf(const wchar_t *commandLine)
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(commandLine, &count);
    if (!arguments)
        return {};
    std::vector<std::string> texts;
    for (int i = 1; i < count; ++i)
        texts.push_back(utf8Of(arguments[i]));
    // One block holds the array and its strings, so it is freed only after the copies are made.
    LocalFree(arguments);
    return texts;
}

std::vector<std::string> commandLineArguments() { return argumentsOf(GetCommandLineW()); }
