#pragma once

// The interface between the host program and the application module (data/app.so). The host
// builds the project settings, starts Qt, loads the module, registers the native plugins with
// it and asks it for its view.

class QObject;
class QWidget;

extern "C" {

struct FiscadeskProject
{
    const char *assetsFolder;      // data/<assets folder>
    const char *icuDataFile;       // data/icudtl.dat (unused by Qt builds)
    const char *applicationModule; // data/app.so
    int argc;                      // command-line arguments after the program's path, UTF-8
    const char *const *argv;
};

// Starts the application and returns its view, not yet shown, or null when it cannot be made.
typedef QWidget *(*FiscadeskCreateView)(const FiscadeskProject *project);

// What a native plugin gets to make its service known under its name. The service is a QObject
// that implements the plugin's interface (print/print_service.h for the printing plugin); the
// module takes ownership of it. Publishing again replaces the service; null removes it.
struct FiscadeskPluginRegistrar
{
    const char *pluginName;
    void (*publish)(FiscadeskPluginRegistrar *registrar, QObject *service);
};

// The registrar of the plugin named `pluginName`, valid for the life of the process.
typedef FiscadeskPluginRegistrar *(*FiscadeskGetPluginRegistrar)(const char *pluginName);

// What a plugin library exports to register itself: it publishes its service through the
// registrar it is given.
typedef void (*FiscadeskRegisterPlugin)(FiscadeskPluginRegistrar *registrar);

// Registers the plugin named `pluginName` without loading it: the library at `libraryPath`
// (UTF-8) is loaded when the application first asks for the plugin, and its function named
// `registerSymbol` (a FiscadeskRegisterPlugin) is then called with the plugin's registrar. So a
// plugin and the libraries it pulls in cost nothing at start. A library that cannot be loaded
// leaves the plugin absent.
typedef void (*FiscadeskDeferPlugin)(const char *pluginName, const char *libraryPath,
                                     const char *registerSymbol);
}

#define FISCADESK_CREATE_VIEW_SYMBOL "fiscadesk_create_view"
#define FISCADESK_PLUGIN_REGISTRAR_SYMBOL "fiscadesk_plugin_registrar"
#define FISCADESK_DEFER_PLUGIN_SYMBOL "fiscadesk_defer_plugin"

// The name under which the host registers the printing plugin.
#define FISCADESK_PRINTING_PLUGIN "printing"
