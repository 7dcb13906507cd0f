#pragma once

#include "model/json.h"

#include <QString>
#include <functional>

class QWidget;

// Prints a stored invoice: lays the record out as its printout now, then hands that PDF to the
// print service under the invoice's job name (printPdf). `failed` runs, at most once, with a
// French reason when the printout cannot be built or when printPdf fails.
void printInvoiceRecord(const Json &record, QWidget *parent,
                        std::function<void(const QString &reason)> failed);
