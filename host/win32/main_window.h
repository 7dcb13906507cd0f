#pragma once

#include "engine.h"
#include "project_settings.h"
#include "win32_window.h"

// The program's one window: it holds the engine's view controller, registers the native
// plugins, shows itself on the engine's first frame and offers every message to the engine
// first.
class MainWindow : public Win32Window
{
public:
    explicit MainWindow(const ProjectSettings &project);
    ~MainWindow() override;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool AfterCreate() override;
    void BeforeDestroy() override;

private:
    void ReleaseViewController();

    ProjectSettings project;
    engine::ViewController *viewController = nullptr;
};
