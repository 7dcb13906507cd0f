// The engine layer over Qt for Windows: the engine is a QApplication with the application
// module (data\app.so) loaded in it; the view is the module's root widget, parented through
// QWindow::fromWinId to a plain child window of this layer's own, which the host embeds in its
// main window. Qt's own windows receive their messages through the host's message loop.

#include "engine.h"
#include "entry.h"

#include <QApplication>
#include <QLibrary>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <memory>
#include <shellscalingapi.h>

struct engine::Engine
{
    int argc = 1;
    char programName[10] = "fiscadesk";
    char *argv[2] = {programName, nullptr};
    std::unique_ptr<QApplication> application;
    QLibrary module;
    ProjectSettings project;
    FiscadeskCreateView createView = nullptr;
    FiscadeskGetPluginRegistrar registrar = nullptr;
    std::vector<std::function<void()>> nextFrame;
};

struct engine::ViewController
{
    std::unique_ptr<engine::Engine> engine;
    HWND container = nullptr;
    QPointer<QWidget> view;
    std::unique_ptr<QWindow> containerWindow;
};

namespace {

constexpr wchar_t containerClass[] = L"FISCADESK_ENGINE_VIEW";

// The container follows the host's sizing and focus and hands both on to the Qt view.
LRESULT CALLBACK containerProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto *controller =
        reinterpret_cast<engine::ViewController *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (controller && controller->view) {
        if (message == WM_SIZE) {
            const qreal ratio = controller->view->devicePixelRatioF();
            controller->view->setGeometry(0, 0, int(LOWORD(lparam) / ratio),
                                          int(HIWORD(lparam) / ratio));
            return 0;
        }
        if (message == WM_SETFOCUS) {
            controller->view->activateWindow();
            controller->view->setFocus();
            return 0;
        }
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND createContainer(int width, int height)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &containerProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = containerClass;
    RegisterClassW(&windowClass); // already registered: fine
    // A child of the message-only parent until the host takes it into its window.
    return CreateWindowExW(0, containerClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                           width, height, HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
}

QByteArray utf8(const std::wstring &text) { return QString::fromStdWString(text).toUtf8(); }

void failView() { std::fputs("Failed to create view controller.\n", stderr); }

} // namespace

void engine::resyncOutputStreams()
{
    // Qt writes its messages through the C standard streams, which the host has reopened.
}

UINT engine::monitorDpi(HMONITOR monitor)
{
    UINT x = 96;
    UINT y = 96;
    return GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y) == S_OK ? x : 96;
}

engine::Engine *engine::start(const ProjectSettings &project)
{
    auto engine = std::make_unique<Engine>();
    engine->project = project;
    if (!QCoreApplication::instance())
        engine->application = std::make_unique<QApplication>(engine->argc, engine->argv);
    engine->module.setFileName(QString::fromStdWString(project.applicationModule));
    if (!engine->module.load())
        return nullptr;
    engine->createView =
        reinterpret_cast<FiscadeskCreateView>(engine->module.resolve(FISCADESK_CREATE_VIEW_SYMBOL));
    engine->registrar = reinterpret_cast<FiscadeskGetPluginRegistrar>(
        engine->module.resolve(FISCADESK_PLUGIN_REGISTRAR_SYMBOL));
    if (!engine->createView || !engine->registrar)
        return nullptr;
    return engine.release();
}

engine::ViewController *engine::createViewController(int width, int height, Engine *engine)
{
    auto controller = std::make_unique<ViewController>();
    controller->engine.reset(engine);

    const QByteArray assets = utf8(engine->project.assetsFolder);
    const QByteArray icu = utf8(engine->project.icuDataFile);
    const QByteArray module = utf8(engine->project.applicationModule);
    std::vector<const char *> argv;
    for (const std::string &argument : engine->project.entryArguments)
        argv.push_back(argument.c_str());
    const FiscadeskProject project{assets.constData(), icu.constData(), module.constData(),
                                   int(argv.size()), argv.data()};
    controller->view = engine->createView(&project);
    controller->container = controller->view ? createContainer(width, height) : nullptr;
    if (!controller->view || !controller->container) {
        delete controller->view;
        failView();
        return nullptr;
    }
    SetWindowLongPtrW(controller->container, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(controller.get()));

    // The view becomes a native child of the container, filling it.
    controller->view->setWindowFlags(Qt::FramelessWindowHint);
    controller->view->winId();
    controller->containerWindow.reset(QWindow::fromWinId(WId(controller->container)));
    controller->view->windowHandle()->setParent(controller->containerWindow.get());
    const qreal ratio = controller->view->devicePixelRatioF();
    controller->view->setGeometry(0, 0, int(width / ratio), int(height / ratio));
    controller->view->show();
    return controller.release();
}

engine::Engine *engine::engineOf(ViewController *controller) { return controller->engine.get(); }

HWND engine::viewWindow(ViewController *controller) { return controller->container; }

FiscadeskPluginRegistrar *engine::pluginRegistrar(Engine *engine, const char *pluginName)
{
    return engine->registrar(pluginName);
}

void engine::onNextFrame(Engine *engine, std::function<void()> callback)
{
    engine->nextFrame.push_back(std::move(callback));
}

void engine::forceRedraw(ViewController *controller)
{
    // The frame: the whole view laid out and painted once; it reaches the screen as soon as
    // the window is shown. The callbacks then run from the event loop.
    if (controller->view)
        controller->view->grab();
    Engine *engine = controller->engine.get();
    QTimer::singleShot(0, controller->view, [engine] {
        std::vector<std::function<void()>> callbacks;
        callbacks.swap(engine->nextFrame);
        for (const auto &callback : callbacks)
            callback();
    });
}

bool engine::offerMessage(ViewController *, HWND, UINT, WPARAM, LPARAM, LRESULT *)
{
    // Qt's windows are windows of their own: their messages reach them directly.
    return false;
}

void engine::reloadSystemFonts(Engine *)
{
    // Qt reads the system's fonts when it needs them; the widgets take a change up on the
    // application font change event.
    QEvent change(QEvent::ApplicationFontChange);
    QCoreApplication::sendEvent(qApp, &change);
}

void engine::release(ViewController *controller)
{
    delete controller->view;
    controller->containerWindow.reset();
    if (controller->container)
        DestroyWindow(controller->container);
    delete controller;
}
