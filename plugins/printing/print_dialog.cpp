#include "print_dialog.h"

#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <memory>

namespace {

// Where Qt's CUPS print engine keeps the options set on the dialog's "Options" and
// "Properties" pages (banners, pages per sheet, the printer's own settings...), as a flat list
// of names and values.
constexpr auto cupsOptionsProperty = QPrintEngine::PrintEnginePropertyKey(0xfe00);

QString sides(const QPrinter &printer)
{
    switch (printer.duplex()) {
    case QPrinter::DuplexNone: return QStringLiteral("one-sided");
    case QPrinter::DuplexShortSide: return QStringLiteral("two-sided-short-edge");
    case QPrinter::DuplexLongSide:
    case QPrinter::DuplexAuto: break;
    }
    return QStringLiteral("two-sided-long-edge");
}

PrinterChoice choiceOf(QPrinter &printer)
{
    PrinterChoice choice;
    choice.paper = printer.pageLayout();
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        choice.outputFile = printer.outputFileName();
        return choice;
    }
    choice.printer = printer.printerName();
    const QStringList dialogOptions =
        printer.printEngine()->property(cupsOptionsProperty).toStringList();
    for (qsizetype i = 0; i + 1 < dialogOptions.size(); i += 2)
        choice.options.append({dialogOptions[i], dialogOptions[i + 1]});
    choice.options.append({QStringLiteral("copies"), QString::number(printer.copyCount())});
    choice.options.append(
        {QStringLiteral("collate"),
         printer.collateCopies() ? QStringLiteral("true") : QStringLiteral("false")});
    choice.options.append({QStringLiteral("media"), choice.paper.pageSize().key()});
    if (choice.paper.orientation() == QPageLayout::Landscape)
        choice.options.append({QStringLiteral("orientation-requested"), QStringLiteral("4")});
    choice.options.append({QStringLiteral("sides"), sides(printer)});
    return choice;
}

} // namespace

void choosePrinterInDialog(const PrintJob &job, QWidget *parent, PrinterChosen chosen)
{
    // The printer outlives the dialog that edits it: the connections below hold it.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(job.name);
    printer->setPageLayout(job.proposedLayout);

    auto *dialog = new QPrintDialog(printer.get(), parent);
    dialog->setObjectName(QStringLiteral("print-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintCollateCopies
                       | QAbstractPrintDialog::PrintShowPageSize);

    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QDialog::finished, dialog, [printer, chosen, answered](int result) {
        *answered = true;
        if (result == QDialog::Accepted)
            chosen(choiceOf(*printer));
        else
            chosen(std::nullopt);
    });
    // Closed with its parent before the user answered: as if cancelled.
    QObject::connect(dialog, &QObject::destroyed, [printer, chosen, answered] {
        if (!*answered)
            chosen(std::nullopt);
    });
    dialog->open();
}
