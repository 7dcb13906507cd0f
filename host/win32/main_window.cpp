/*
 * Ties the engine's life to that of the native window. AfterCreate starts the engine, hands it to
 * a view controller, registers printing, attaches the view and leaves the window hidden until a
 * first frame is reported. From then on messages go to the engine before the base class, and the
 * controller is released before the window is destroyed.
 */
#include "main_window.h"

#include "printing_registration.h"

MainWindow::MainWindow(const ProjectSettings &project) : project(project) {}

// The base destructor can no longer reach this class's BeforeDestroy, so the release is done here.
MainWindow::~MainWindow() { ReleaseViewController(); }

bool MainWindow::AfterCreate()
{
    if (!Win32Window::AfterCreate())
        return false;

    RECT client{};
    GetClientRect(GetHandle(), &client);
    ReleaseViewController();
    // The controller takes the engine over, even when its creation fails, so `started` is not
    // released here.
    if (engine::Engine *started = engine::start(project))
        viewController = engine::createViewController(client.right - client.left,
                                                      client.bottom - client.top, started);
    if (!viewController || !engine::engineOf(viewController) || !engine::viewWindow(viewController))
        return false;
    engine::Engine *running = engine::engineOf(viewController);

    // The native plugins, before the view is attached.
    fiscadesk_printing_register(engine::pluginRegistrar(running, FISCADESK_PRINTING_PLUGIN));
    AttachView(engine::viewWindow(viewController));

    // Shown once the application has drawn its first frame; a redraw makes sure one comes.
    const HWND window = GetHandle();
    // Queued before the redraw that leads to it. It captures the handle rather than `this`, so it
    // does not depend on this object still existing.
    engine::onNextFrame(running, [window] { ShowWindow(window, SW_SHOWNORMAL); });
    engine::forceRedraw(viewController);
    return true;
}

LRESULT MainWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (viewController) {
        LRESULT result = 0;
        if (engine::offerMessage(viewController, window, message, wparam, lparam, &result))
            return result;
    }
    // No return here: the base class still gets the message.
    if (message == WM_FONTCHANGE && viewController)
        engine::reloadSystemFonts(engine::engineOf(viewController));
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}

void MainWindow::BeforeDestroy()
{
    ReleaseViewController();
    Win32Window::BeforeDestroy();
}

void MainWindow::ReleaseViewController()
{
    if (engine::ViewController *held = viewController) {
        // Cleared before the release, which destroys the child window: messages arriving meanwhile
        // find no controller, and a repeated call does nothing.
        viewController = nullptr;
        engine::release(held);
    }
}
