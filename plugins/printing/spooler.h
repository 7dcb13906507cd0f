#pragma once

#include "printer_choice.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Hands `pdf` to the print service, under the job name `jobName`, to the printer and with the
// options of `choice`: as it is through CUPS, drawn page by page on Windows. Blocks until the
// service has taken the whole document: run it away from the user-interface thread. Nothing on
// success; otherwise why, in French.
std::optional<QString> spoolPdf(const PrinterChoice &choice, const QString &jobName,
                                const QByteArray &pdf);
