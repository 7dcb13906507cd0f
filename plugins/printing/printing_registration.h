#pragma once

// The printing plugin's registration function, the one symbol a host needs of the plugin. It
// includes no Qt header, so that any host can call it.

#include "entry.h"

// FISCADESK_PRINTING_BUILD: defined where the plugin itself is built. Its callers need no
// import attribute: the import library's entry point serves them.
#if defined(_WIN32) && defined(FISCADESK_PRINTING_BUILD)
#define FISCADESK_PRINTING_EXPORT __declspec(dllexport)
#elif defined(_WIN32)
#define FISCADESK_PRINTING_EXPORT
#else
#define FISCADESK_PRINTING_EXPORT __attribute__((visibility("default")))
#endif

// Publishes the plugin's print service through the registrar that the application hands out for
// FISCADESK_PRINTING_PLUGIN: a FiscadeskRegisterPlugin. A host calls it once, before the view is
// made, or has the application call it by this name on the first print (FiscadeskDeferPlugin).
extern "C" FISCADESK_PRINTING_EXPORT void
fiscadesk_printing_register(FiscadeskPluginRegistrar *registrar);
#define FISCADESK_PRINTING_REGISTER_SYMBOL "fiscadesk_printing_register"
