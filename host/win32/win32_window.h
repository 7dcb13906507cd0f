#pragma once

#include <windows.h>

#include <string>

// A top-level window of the program: its window class (registered with the first window,
// unregistered when the last window object goes), its creation at the monitor's scale, the
// messages every window handles, and the embedded view that fills its client area.
class Win32Window
{
public:
    struct Point
    {
        unsigned x = 0;
        unsigned y = 0;
    };
    struct Size
    {
        unsigned width = 0;
        unsigned height = 0;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window, hidden, with `title`, at `origin` and of `size` (the whole window)
    // in logical pixels scaled by the DPI of the monitor nearest to `origin`; then
    // `AfterCreate`. False when the window cannot be created or `AfterCreate` fails. A window
    // the object held before is destroyed first.
    bool Open(const std::wstring &title, Point origin, Size size);

    // Ends the message loop with 0 when the window is destroyed.
    void SetQuitOnClose(bool quit) { quitOnClose = quit; }

    HWND GetHandle() const { return windowHandle; }

    // The window class's name, and whether it is registered now.
    static const wchar_t *ClassName();
    static bool IsClassRegistered();

protected:
    // Handles a message of the window; the base handles destruction, DPI changes, size,
    // activation and the title bar's theme, and leaves the rest to DefWindowProcW.
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    // Runs once the window exists; false makes `Open` fail.
    virtual bool AfterCreate();
    // Runs before the window is destroyed.
    virtual void BeforeDestroy();

    // Makes `view` a child of the window that fills its client area and has the focus.
    void AttachView(HWND view);

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam);
    // Run by `Open`, on WM_DESTROY and by the destructor: `BeforeDestroy`, the window
    // destroyed, and the class unregistered once no window object is left.
    void Destroy();
    void FillClientArea();

    bool quitOnClose = false;
    HWND windowHandle = nullptr;
    HWND childView = nullptr;
};
