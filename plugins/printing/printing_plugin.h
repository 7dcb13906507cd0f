#pragma once

#include "print/print_service.h"
#include "printer_choice.h"
#include "printing_registration.h"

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
