#pragma once

#include "printer_choice.h"

// The system's print dialog (Qt's, which lists the print service's printers), opened over
// `parent` with the job's name and proposed paper; window-modal, never blocking.
void choosePrinterInDialog(const PrintJob &job, QWidget *parent, PrinterChosen chosen);
