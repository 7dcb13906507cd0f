#include "console.h"

#include "engine.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace {

// Points `stream` at the new console; when that fails, its descriptor `fd` becomes a copy of
// the standard output's.
void reopenOnConsole(FILE *stream, int fd)
{
    FILE *reopened = nullptr;
    if (_wfreopen_s(&reopened, L"CONOUT$", L"w", stream) != 0)
        _dup2(_fileno(stdout), fd);
}

void openDebugConsole()
{
    if (!AllocConsole())
        return;
    reopenOnConsole(stdout, 1);
    reopenOnConsole(stderr, 2);
    std::ios::sync_with_stdio();
    engine::resyncOutputStreams();
}

} // namespace

void attachOrOpenConsole()
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        openDebugConsole();
}
