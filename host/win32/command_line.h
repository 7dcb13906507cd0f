#pragma once

#include <string>
#include <vector>

// The arguments of `commandLine` after the program's path, each in UTF-8. An argument that is
// not valid UTF-16 (an unpaired surrogate) becomes an empty text; the count stays the same. A
// command line that cannot be split gives no arguments.
std::vector<std::string> argumentsOf(const wchar_t *commandLine);

// The arguments of this process's command line.
std::vector<std::string> commandLineArguments();
