#pragma once

// The whole run of the program, as wWinMain runs it: the console, COM, the project settings
// and the arguments, the window, the message loop. 0 after a normal run; 1 when the window or
// the engine cannot be created.
int runHost();
