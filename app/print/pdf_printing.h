#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QString>
#include <functional>

class QWidget;

// The paper proposed to the print service: A4 portrait with margins of 2 cm.
QPageLayout printPaper();

// Hands the A4 document `pdf`, as it is, to the print service of the printing plugin under
// `jobName`, with the print dialog over `parent`. Returns at once. `failed` runs, on the
// user-interface thread and at most once, with a French reason when no printing plugin is
// registered or when the service fails; a cancelled dialog is not a failure.
void printPdf(const QString &jobName, const QByteArray &pdf, QWidget *parent,
              std::function<void(const QString &reason)> failed);
