// A stand-in for the engine library, written from what the host expects of it: a plain child
// window as the view, a first frame on a timer after each redraw, and a record of every call.

#include "engine_stand_in.h"

#include "engine.h"
#include "entry.h"

#include <shellscalingapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

struct engine::Engine
{
    // Callbacks waiting for the frame timer. viewProcedure takes the whole list at once, so each
    // callback runs for one frame only.
    std::vector<std::function<void()>> nextFrame;
    // Its pluginName points into the string below, so it is valid only while this engine lives and
    // that string is unchanged. A second pluginRegistrar call on the same engine overwrites both.
    FiscadeskPluginRegistrar registrar{};
    std::string pluginName;
};

// Owns the engine, while the view window keeps only a raw pointer to it in its user data.
struct engine::ViewController
{
    std::unique_ptr<engine::Engine> engine;
    HWND view = nullptr;
};

namespace {

constexpr UINT_PTR frameTimer = 1;
HWND currentView = nullptr;

std::string setting()
{
    // Read from the environment at each call, so a setting changed between two tests applies at
    // once. An unset variable leaves the buffer empty, and no flag is found.
    char value[256] = {};
    GetEnvironmentVariableA("FISCADESK_STAND_IN", value, sizeof value);
    return value;
}

bool isSet(const char *flag) { return setting().find(flag) != std::string::npos; }

UINT frameDelay()
{
    const std::string all = setting();
    const auto at = all.find("frame-delay=");
    // 12 is the length of "frame-delay=". For "frame-delay=300" atoi starts at the "3" and gives
    // 300; it stops at a comma, so other flags may follow.
    return at == std::string::npos ? 0 : UINT(std::atoi(all.c_str() + at + 12));
}

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_TIMER && wparam == frameTimer) {
        // A Windows timer repeats until it is killed; this keeps it to one frame for each redraw.
        KillTimer(window, frameTimer);
        auto *engine = reinterpret_cast<engine::Engine *>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (engine) {
            std::vector<std::function<void()>> callbacks;
            // The list is emptied before the callbacks run, so one that calls onNextFrame adds to
            // the engine's fresh list rather than to the vector being walked, and waits for the
            // next redraw.
            callbacks.swap(engine->nextFrame);
            for (const auto &callback : callbacks)
                callback();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void publish(FiscadeskPluginRegistrar *registrar, QObject *)
{
    standIn::calls().push_back(std::string("publish ") + registrar->pluginName);
}

} // namespace

std::vector<std::string> &standIn::calls()
{
    static std::vector<std::string> list;
    return list;
}

int &standIn::offeredMessages()
{
    static int count = 0;
    return count;
}

HWND standIn::viewWindow() { return currentView; }

void engine::resyncOutputStreams() { standIn::calls().push_back("resync"); }

UINT engine::monitorDpi(HMONITOR monitor)
{
    UINT x = 96;
    UINT y = 96;
    return GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y) == S_OK ? x : 96;
}

engine::Engine *engine::start(const ProjectSettings &)
{
    standIn::calls().push_back("start");
    // The caller gets a bare pointer; createViewController takes over its ownership.
    return isSet("no-engine") ? nullptr : new Engine;
}

engine::ViewController *engine::createViewController(int width, int height, Engine *engine)
{
    // Owned from the first line, so the failing returns below also delete the engine and the
    // caller must not use it again.
    std::unique_ptr<Engine> owned(engine);
    standIn::calls().push_back("create " + std::to_string(width) + "x" + std::to_string(height));
    if (isSet("no-view")) {
        std::fputs("Failed to create view controller.\n", stderr);
        return nullptr;
    }
    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = &viewProcedure;
    viewClass.hInstance = GetModuleHandleW(nullptr);
    viewClass.lpszClassName = L"FISCADESK_STAND_IN_VIEW";
    RegisterClassW(&viewClass); // fails harmlessly when already registered
    // Created under HWND_MESSAGE, so despite WS_VISIBLE it is not on screen until the host gives
    // it a parent window.
    const HWND view =
        CreateWindowExW(0, viewClass.lpszClassName, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                        HWND_MESSAGE, nullptr, viewClass.hInstance, nullptr);
    if (!view) {
        std::fputs("Failed to create view controller.\n", stderr);
        return nullptr;
    }
    // Moving the unique_ptr into the controller leaves the engine at the same address, so this
    // pointer holds for as long as the controller does.
    SetWindowLongPtrW(view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owned.get()));
    currentView = view;
    return new ViewController{std::move(owned), view};
}

engine::Engine *engine::engineOf(ViewController *controller) { return controller->engine.get(); }

HWND engine::viewWindow(ViewController *controller) { return controller->view; }

FiscadeskPluginRegistrar *engine::pluginRegistrar(Engine *engine, const char *pluginName)
{
    standIn::calls().push_back(std::string("registrar ") + pluginName);
    engine->pluginName = pluginName;
    engine->registrar = FiscadeskPluginRegistrar{engine->pluginName.c_str(), &publish};
    return &engine->registrar;
}

void engine::onNextFrame(Engine *engine, std::function<void()> callback)
{
    standIn::calls().push_back("next frame");
    engine->nextFrame.push_back(std::move(callback));
}

void engine::forceRedraw(ViewController *controller)
{
    standIn::calls().push_back("redraw");
    // The callbacks run later, from the thread's message loop, never inside this call. Asking
    // again before the timer fires restarts the same timer, so two quick redraws give one frame.
    SetTimer(controller->view, frameTimer, frameDelay(), nullptr);
}

bool engine::offerMessage(ViewController *, HWND, UINT, WPARAM, LPARAM, LRESULT *)
{
    ++standIn::offeredMessages();
    // False tells the host that the message was not handled; the result pointer is left untouched.
    return false;
}

void engine::reloadSystemFonts(Engine *) { standIn::calls().push_back("fonts"); }

void engine::release(ViewController *controller)
{
    standIn::calls().push_back("release");
    // Compared first, so that releasing an older controller does not forget the view of a newer
    // one.
    if (controller->view == currentView)
        currentView = nullptr;
    // The window goes before the controller because its user data points to the engine that the
    // controller deletes.
    DestroyWindow(controller->view);
    delete controller;
}
