// fiscadesk.exe: the Windows program. Owns the process and the main window, starts the engine
// with the application module, registers the printing plugin, and runs until the window is
// closed.

#include "host_main.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return runHost(); }
