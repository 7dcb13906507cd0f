#pragma once

// The engine library as the Windows host uses it: exactly the operations the host needs, all
// called on the main thread. The fiscadesk program links the engine layer over Qt
// (engine_qt.cpp); the host's tests link a stand-in.

#include "project_settings.h"

#include <windows.h>

#include <functional>

struct FiscadeskPluginRegistrar;

namespace engine {

struct Engine;
struct ViewController;

// Makes the engine's own buffered output follow the standard streams just reopened.
void resyncOutputStreams();

// The DPI of `monitor`: 96 at 100 % scaling.
UINT monitorDpi(HMONITOR monitor);

// Starts the engine with `project`; null when it cannot be started.
Engine *start(const ProjectSettings &project);

// A view controller that takes `engine` over (and releases it when it fails) and makes a view
// of width × height physical pixels. Null on failure, after "Failed to create view
// controller." on standard error.
ViewController *createViewController(int width, int height, Engine *engine);

// The engine that `controller` owns.
Engine *engineOf(ViewController *controller);

// The native child window of the controller's view.
HWND viewWindow(ViewController *controller);

// The registrar of the plugin named `pluginName`.
FiscadeskPluginRegistrar *pluginRegistrar(Engine *engine, const char *pluginName);

// Runs `callback` once, on the main thread, when the next frame has been presented.
void onNextFrame(Engine *engine, std::function<void()> callback);

// Produces a frame even when nothing changed.
void forceRedraw(ViewController *controller);

// Offers a message of the top-level window to the engine: true, with `result` set, when the
// engine handled it.
bool offerMessage(ViewController *controller, HWND window, UINT message, WPARAM wparam,
                  LPARAM lparam, LRESULT *result);

// Makes fonts installed or removed since the start usable.
void reloadSystemFonts(Engine *engine);

// Shuts the view and the engine down.
void release(ViewController *controller);

} // namespace engine
