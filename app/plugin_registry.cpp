#include "plugin_registry.h"

#include "entry.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QPointer>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

struct Registration
{
    FiscadeskPluginRegistrar registrar;
    std::string name;
    QPointer<QObject> service;
    // A plugin to be loaded when it is first asked for: its library and registration function,
    // until the one attempt to load it.
    QString deferredLibrary;
    QByteArray deferredSymbol;
};

std::map<std::string, std::unique_ptr<Registration>> &registrations()
{
    static std::map<std::string, std::unique_ptr<Registration>> byName;
    return byName;
}

void publish(FiscadeskPluginRegistrar *registrar, QObject *service)
{
    const auto found = registrations().find(registrar->pluginName);
    if (found == registrations().end())
        return;
    Registration *registration = found->second.get();
    if (registration->service == service)
        return;
    delete registration->service;
    registration->service = service;
    // The application owns the services: they go with it, before the plugins' code does.
    if (service)
        service->setParent(QCoreApplication::instance());
}

// Loads the deferred plugin of `registration`, once: its library stays loaded for the life of the
// process, as its service's code is in it.
void loadDeferred(Registration *registration)
{
    const QString path = std::exchange(registration->deferredLibrary, QString());
    const QByteArray symbol = std::exchange(registration->deferredSymbol, QByteArray());
    auto *library = new QLibrary(path, QCoreApplication::instance());
    const auto registerPlugin =
        reinterpret_cast<FiscadeskRegisterPlugin>(library->resolve(symbol.constData()));
    if (!registerPlugin) {
        qWarning("The plugin \"%s\" cannot be loaded: %s", registration->name.c_str(),
                 qPrintable(library->errorString()));
        delete library;
        return;
    }
    registerPlugin(&registration->registrar);
}

} // namespace

QObject *registeredPlugin(const char *name)
{
    const auto found = registrations().find(name);
    if (found == registrations().end())
        return nullptr;
    Registration *registration = found->second.get();
    if (!registration->service && !registration->deferredLibrary.isEmpty())
        loadDeferred(registration);
    return registration->service.data();
}

extern "C" Q_DECL_EXPORT FiscadeskPluginRegistrar *
fiscadesk_plugin_registrar(const char *pluginName)
{
    if (!pluginName)
        return nullptr;
    std::unique_ptr<Registration> &slot = registrations()[pluginName];
    if (!slot) {
        slot = std::make_unique<Registration>();
        slot->name = pluginName;
        slot->registrar = FiscadeskPluginRegistrar{slot->name.c_str(), &publish};
    }
    return &slot->registrar;
}

extern "C" Q_DECL_EXPORT void
fiscadesk_defer_plugin(const char *pluginName, const char *libraryPath, const char *registerSymbol)
{
    if (!pluginName || !libraryPath || !registerSymbol)
        return;
    fiscadesk_plugin_registrar(pluginName);
    Registration *registration = registrations()[pluginName].get();
    registration->deferredLibrary = QString::fromUtf8(libraryPath);
    registration->deferredSymbol = registerSymbol;
}
