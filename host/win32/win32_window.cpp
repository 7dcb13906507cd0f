/*
 * Wraps one top-level window in an object. Open registers the shared window class when needed,
 * creates the window with `this` as its creation parameter and calls AfterCreate. WindowProcedure
 * stores that pointer in the window and routes later messages to the virtual HandleMessage, so a
 * derived class sees them first. Destroy is reached from Open, from the destructor and from
 * WM_DESTROY, and can be entered again while it is running.
 */
#include "win32_window.h"

#include "engine.h"
#include "resources/resource.h"
#include "title_bar_theme.h"

namespace {

// Lacking from older SDK headers.
constexpr UINT dwmColorizationColorChanged = 0x0320; // WM_DWMCOLORIZATIONCOLORCHANGED

// Counts Win32Window objects, not open windows: each counts from its construction, even before
// Open.
int liveWindows = 0;
bool classRegistered = false;

HINSTANCE thisModule() { return GetModuleHandleW(nullptr); }

// Lets the system scale the frame and the title bar with the DPI, where it offers that.
void enableNonClientDpiScaling(HWND window)
{
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using Enable = BOOL(WINAPI *)(HWND);
    // Looked up at run time, so the program still starts where User32 lacks the function.
    if (const auto enable =
            reinterpret_cast<Enable>(GetProcAddress(user32, "EnableNonClientDpiScaling")))
        enable(window);
    FreeLibrary(user32);
}

// At 144 DPI the scale is 1.5 and 1280 becomes 1920; at 120 DPI it is 1.25 and 10 gives 12.5, cut
// to 12.
int scaled(unsigned logical, double scale)
{
    return int(logical * scale); // truncated toward zero
}

} // namespace

Win32Window::Win32Window() { ++liveWindows; }

Win32Window::~Win32Window()
{
    // Counted out first, because Destroy unregisters the class only when the count is zero.
    --liveWindows;
    Destroy();
}

const wchar_t *Win32Window::ClassName() { return L"FISCADESK_MAIN_WINDOW"; }

bool Win32Window::IsClassRegistered() { return classRegistered; }

bool Win32Window::Open(const std::wstring &title, Point origin, Size size)
{
    // Opening again replaces the earlier window.
    Destroy();
    if (!classRegistered) {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &Win32Window::WindowProcedure;
        windowClass.hInstance = thisModule();
        windowClass.hIcon = LoadIconW(thisModule(), MAKEINTRESOURCEW(IDI_APP_ICON));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = ClassName();
        // After a failure the flag stays false, so the next Open tries again.
        classRegistered = RegisterClassW(&windowClass) != 0;
    }

    const POINT target{LONG(origin.x), LONG(origin.y)};
    // The unscaled origin picks the monitor, since the scale is known only once the monitor is; a
    // point on no monitor gets the nearest one.
    const HMONITOR monitor = MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST);
    const double scale = engine::monitorDpi(monitor) / 96.0;
    const HWND window =
        CreateWindowExW(0, ClassName(), title.c_str(), WS_OVERLAPPEDWINDOW, scaled(origin.x, scale),
                        scaled(origin.y, scale), scaled(size.width, scale),
                        scaled(size.height, scale), nullptr, nullptr, thisModule(), this);
    if (!window)
        return false;
    ApplyTitleBarTheme(window);
    return AfterCreate();
}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam)
{
    if (message == WM_NCCREATE) {
        auto *self =
            static_cast<Win32Window *>(reinterpret_cast<CREATESTRUCTW *>(lparam)->lpCreateParams);
        // Stored this early because more messages arrive before CreateWindowExW returns, and
        // HandleMessage needs both the pointer and the handle.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        self->windowHandle = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // Still null for messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO.
    if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->HandleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_DESTROY:
        // Cleared first, so that Destroy cleans up without destroying the same window a second
        // time.
        windowHandle = nullptr;
        Destroy();
        if (quitOnClose)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        const RECT *suggested = reinterpret_cast<const RECT *>(lparam);
        // The suggested rectangle is already in the new DPI's pixels; the size change brings a
        // WM_SIZE, which refits the child view.
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE: FillClientArea(); return 0;
    case WM_ACTIVATE:
        if (childView)
            SetFocus(childView);
        return 0;
    case dwmColorizationColorChanged: ApplyTitleBarTheme(window); return 0;
    default:
        // The window given, not `windowHandle`: the messages that follow WM_DESTROY still reach
        // the default handling of their window.
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

bool Win32Window::AfterCreate() { return true; }

// An override may run more than once for one window, so it has to tolerate having nothing left to
// release.
void Win32Window::BeforeDestroy() {}

void Win32Window::AttachView(HWND view)
{
    // Set before FillClientArea, which does nothing without a child.
    childView = view;
    SetParent(view, windowHandle);
    FillClientArea();
    SetFocus(view);
}

void Win32Window::FillClientArea()
{
    // WM_SIZE also arrives during creation, before a view is attached.
    if (!childView || !windowHandle)
        return;
    RECT client{};
    GetClientRect(windowHandle, &client);
    MoveWindow(childView, client.left, client.top, client.right - client.left,
               client.bottom - client.top, TRUE);
}

void Win32Window::Destroy()
{
    BeforeDestroy();
    childView = nullptr;
    if (const HWND window = windowHandle) {
        // DestroyWindow sends WM_DESTROY, which enters Destroy again; with the handle already
        // null, that inner call skips this block.
        windowHandle = nullptr;
        DestroyWindow(window);
    }
    // Run again from the WM_DESTROY of the window being destroyed, the class cannot go yet:
    // it stays marked registered until it has gone.
    if (liveWindows == 0 && classRegistered && UnregisterClassW(ClassName(), thisModule()))
        classRegistered = false;
}
