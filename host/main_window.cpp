#include "main_window.h"

#include "entry.h"
#include "printing_registration.h"

#include <QByteArray>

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
    const auto deferPlugin =
        reinterpret_cast<FiscadeskDeferPlugin>(m_module.resolve(FISCADESK_DEFER_PLUGIN_SYMBOL));
    if (!createView || !deferPlugin)
        return false;

    // The native plugins, before the view that uses them. Each is loaded on its first use: the
    // printing plugin brings the print dialog and the print service's client, which the first
    // window does not need.
    const QByteArray printing = m_project.printingPlugin.toUtf8();
    deferPlugin(FISCADESK_PRINTING_PLUGIN, printing.constData(),
                FISCADESK_PRINTING_REGISTER_SYMBOL);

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
