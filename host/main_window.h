#pragma once

#include "project_settings.h"

#include <QLibrary>
#include <QPointer>
#include <QWidget>

// The one top-level window: the application module's view itself, which the host loads and
// opens with its title, origin and size. The view is not put inside a widget of the host:
// moving its styled tree into a new parent would make Qt style every widget of it again.
class MainWindow
{
public:
    explicit MainWindow(ProjectSettings project);
    ~MainWindow();
    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;

    // Loads the module, registers the native plugins with it and creates its view; false when
    // the module or its view cannot be made.
    bool createView();
    // Opens the window with its title, origin and size in logical pixels; shown on the first
    // turn of the event loop, after the view is ready.
    void open(const QString &title, QPoint origin, QSize size);

private:
    ProjectSettings m_project;
    QLibrary m_module;
    QPointer<QWidget> m_view;
};
