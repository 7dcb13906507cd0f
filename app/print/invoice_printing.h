#pragma once

#include "model/json.h"

#include <QPageLayout>
#include <QString>
#include <functional>

class QWidget;

// The paper proposed to the print service: A4 portrait with margins of 2 cm.
QPageLayout invoicePaper();

// Prints a stored invoice: lays the record out as its printout now, then hands that PDF, as it
// is, to the print service of the printing plugin, under the invoice's job name, with the print
// dialog over `parent`. Returns at once. `failed` runs, on the user-interface thread and at most
// once, with a French reason when the printout cannot be built, when no printing plugin is
// registered, or when the service fails; a cancelled dialog is not a failure.
void printInvoiceRecord(const Json &record, QWidget *parent,
                        std::function<void(const QString &reason)> failed);
