#pragma once

// What the stand-in engine saw, for the tests that run the host in their own process. The
// stand-in is set up through the environment variable FISCADESK_STAND_IN, a comma-separated
// list of: "no-engine" (the engine does not start), "no-view" (the view controller cannot be
// made), "frame-delay=N" (the first frame comes N ms after the redraw; 0 by default).

#include <windows.h>

#include <string>
#include <vector>

namespace standIn {

// The operations called, in order: "start", "create 1264x681", "registrar printing",
// "register printing", "next frame", "redraw", "fonts", "release"...
std::vector<std::string> &calls();
// The number of messages offered to the engine.
int &offeredMessages();
// The view's window while a controller exists.
HWND viewWindow();

} // namespace standIn
