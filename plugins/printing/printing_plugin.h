#pragma once

#include "entry.h"
#include "print/print_service.h"
#include "printer_choice.h"

#include <QObject>

// The printing plugin: the application's print requests go through the print dialog (or the
// chooser put in its place) to the system's print service, which gets the PDF as it is.
class PrintingPlugin : public QObject, public PrintService
{
    Q_OBJECT
    Q_INTERFACES(PrintService)

public:
    explicit PrintingPlugin(PrinterChooser chooser, QObject *parent = nullptr);

    void print(PrintJob job, QWidget *parent,
               std::function<void(const PrintOutcome &outcome)> done) override;

private:
    PrinterChooser m_chooser;
};

// The plugin's registration function: the host passes it the registrar that the application
// hands out for FISCADESK_PRINTING_PLUGIN, once, before the view is made.
extern "C" Q_DECL_EXPORT void fiscadesk_printing_register(FiscadeskPluginRegistrar *registrar);
