// The print service on Windows: the spooler takes what the printer's driver draws, and few
// drivers read PDF, so each page of the document is rendered (Qt PDF) at the printer's
// resolution and drawn on the chosen printer, under the job name.

#include "spooler.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>

std::optional<QString> spoolPdf(const PrinterChoice &choice, const QString &jobName,
                                const QByteArray &pdf)
{
    QBuffer source;
    source.setData(pdf);
    source.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&source);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() == 0)
        return QStringLiteral("le document à imprimer est illisible.");

    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(choice.printer);
    if (!printer.isValid())
        return QStringLiteral("l’imprimante « %1 » est introuvable.").arg(choice.printer);
    printer.setDocName(jobName);
    printer.setPageLayout(choice.paper);
    printer.setFullPage(true);
    for (const auto &[name, value] : choice.options) {
        if (name == QStringLiteral("copies"))
            printer.setCopyCount(value.toInt());
        else if (name == QStringLiteral("collate"))
            printer.setCollateCopies(value == QStringLiteral("true"));
        else if (name == QStringLiteral("sides"))
            printer.setDuplex(
                value == QStringLiteral("two-sided-long-edge")        ? QPrinter::DuplexLongSide
                    : value == QStringLiteral("two-sided-short-edge") ? QPrinter::DuplexShortSide
                                                                      : QPrinter::DuplexNone);
    }

    QPainter painter;
    if (!painter.begin(&printer))
        return QStringLiteral("l’imprimante « %1 » refuse le travail.").arg(choice.printer);
    const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
    for (int i = 0; i < document.pageCount(); ++i) {
        if (i > 0 && !printer.newPage())
            return QStringLiteral("l’impression s’est interrompue à la page %1.").arg(i + 1);
        // The page fitted to the paper, its proportions kept.
        const QSize size =
            document.pagePointSize(i).scaled(page.size(), Qt::KeepAspectRatio).toSize();
        painter.drawImage(QRect(page.topLeft(), size), document.render(i, size));
    }
    if (!painter.end())
        return QStringLiteral("l’imprimante « %1 » n’a pas pris tout le travail.")
            .arg(choice.printer);
    return std::nullopt;
}
