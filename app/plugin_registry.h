#pragma once

#include "entry.h"

#include <QObject>

// The native plugins' services, by the name under which the host registered them (entry.h).
// Everything here runs on the user-interface thread.

// The service registered under `name`, or null when none was. A plugin registered to be loaded
// later is loaded on the first call for it.
QObject *registeredPlugin(const char *name);

// The service registered under `name` when it implements the interface T (declared with
// Q_DECLARE_INTERFACE); null otherwise.
template<typename T>
T *findPlugin(const char *name)
{
    return qobject_cast<T *>(registeredPlugin(name));
}

// The registrar of the plugin named `pluginName`, which the host gets by the symbol
// FISCADESK_PLUGIN_REGISTRAR_SYMBOL; null for a null name.
extern "C" Q_DECL_EXPORT FiscadeskPluginRegistrar *
fiscadesk_plugin_registrar(const char *pluginName);

// A FiscadeskDeferPlugin (entry.h), which the host gets by the symbol
// FISCADESK_DEFER_PLUGIN_SYMBOL. Null arguments are ignored.
extern "C" Q_DECL_EXPORT void
fiscadesk_defer_plugin(const char *pluginName, const char *libraryPath, const char *registerSymbol);
