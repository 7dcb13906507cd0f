#include "plugin_registry.h"

#include "entry.h"

#include <QCoreApplication>
#include <QPointer>
#include <map>
#include <memory>
#include <string>

namespace {

struct Registration
{
    FiscadeskPluginRegistrar registrar;
    std::string name;
    QPointer<QObject> service;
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

} // namespace

QObject *registeredPlugin(const char *name)
{
    const auto found = registrations().find(name);
    return found == registrations().end() ? nullptr : found->second->service.data();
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
