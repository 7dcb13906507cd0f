#include "main_window.h"

#include "entry.h"
#include "printing_registration.h"

#include <QLayout>
#include <QTimer>
#include <vector>

MainWindow::MainWindow(ProjectSettings project) : m_project(std::move(project)) {}

MainWindow::~MainWindow()
{
    // The view's code lives in the module: release it before the module goes.
    delete m_view;
}

bool MainWindow::createView()
{
    m_module.setFileName(m_project.applicationModule);
    if (!m_module.load())
        return false;
    const auto createView =
        reinterpret_cast<FiscadeskCreateView>(m_module.resolve(FISCADESK_CREATE_VIEW_SYMBOL));
    const auto pluginRegistrar = reinterpret_cast<FiscadeskGetPluginRegistrar>(
        m_module.resolve(FISCADESK_PLUGIN_REGISTRAR_SYMBOL));
    if (!createView || !pluginRegistrar)
        return false;

    // The native plugins, before the view that uses them.
    fiscadesk_printing_register(pluginRegistrar(FISCADESK_PRINTING_PLUGIN));

    const QByteArray assets = m_project.assetsFolder.toUtf8();
    const QByteArray icu = m_project.icuDataFile.toUtf8();
    const QByteArray module = m_project.applicationModule.toUtf8();
    std::vector<const char *> argv;
    for (const QByteArray &argument : m_project.entryArguments)
        argv.push_back(argument.constData());
    const FiscadeskProject project{assets.constData(), icu.constData(), module.constData(),
                                   int(argv.size()), argv.data()};
    m_view = createView(&project);
    if (!m_view)
        return false;
    m_view->setFocus();
    return true;
}

void MainWindow::open(const QString &title, QPoint origin, QSize size)
{
    m_view->setWindowTitle(title);
    m_view->move(origin);
    m_view->resize(size);
    m_view->ensurePolished();
    if (QLayout *layout = m_view->layout())
        layout->activate();
    QTimer::singleShot(0, m_view, [view = m_view] { view->show(); });
}
