#pragma once

#include "project_settings.h"

#include <QLibrary>
#include <QPointer>
#include <QWidget>

// The one top-level window: it loads the application module, embeds its view and shows
// itself once the view has been laid out and is ready to draw.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(ProjectSettings project);
    ~MainWindow() override;

    // Loads the module and creates its view; false when either fails.
    bool createView();
    // Opens the window with its title, origin and size in logical pixels; shown on the first
    // turn of the event loop, after the view is ready.
    void open(const QString &title, QPoint origin, QSize size);

private:
    ProjectSettings m_project;
    QLibrary m_module;
    QPointer<QWidget> m_view;
};
