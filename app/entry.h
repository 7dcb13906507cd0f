#pragma once

// The interface between the host program and the application module (data/app.so). The host
// builds the project settings, starts Qt, loads the module and asks it for its view.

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
}

#define FISCADESK_CREATE_VIEW_SYMBOL "fiscadesk_create_view"
