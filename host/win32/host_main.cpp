/*
 * Runs the program on one thread: console and COM first, then the settings, the window and a
 * message loop that lasts until the window's destruction posts WM_QUIT.
 */
#include "host_main.h"

#include "command_line.h"
#include "console.h"
#include "main_window.h"
#include "project_settings.h"

#include <objbase.h>

int runHost()
{
    attachOrOpenConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    ProjectSettings project = buildProjectSettings(dataFolderBesideExecutable());
    project.entryArguments = commandLineArguments();

    MainWindow window(project);
    if (!window.Open(L"fiscadesk", {10, 10}, {1280, 720}))
        return 1;
    // Without this, closing the window would leave the loop waiting.
    window.SetQuitOnClose(true);

    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 on an error; both end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    CoUninitialize();
    return 0;
}
