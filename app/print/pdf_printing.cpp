/*
 * Passes a finished PDF to the registered print service and reduces the outcome to an optional
 * failure message.
 */
#include "print/pdf_printing.h"

#include "entry.h"
#include "plugin_registry.h"
#include "print/print_service.h"

QPageLayout printPaper()
{
    constexpr double margin = 56.69; // 2 cm, in points
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(margin, margin, margin, margin), QPageLayout::Point);
}

void printPdf(const QString &jobName, const QByteArray &pdf, QWidget *parent,
              std::function<void(const QString &reason)> failed)
{
    PrintService *service = findPlugin<PrintService>(FISCADESK_PRINTING_PLUGIN);
    if (!service) {
        // Here `failed` runs before printPdf() returns, so the caller must be ready for it during
        // the call.
        failed(QStringLiteral("aucun service d’impression n’est installé."));
        return;
    }
    // The same A4 document whatever paper the user picks: the print service fits it.
    PrintJob job{jobName, printPaper(), [pdf](const QPageLayout &) { return pdf; }};
    // The job holds its own copy of the PDF, since the service may ask for it after this function
    // has returned.
    service->print(std::move(job), parent,
                   [failed = std::move(failed)](const PrintOutcome &outcome) {
                       if (outcome.failure)
                           failed(*outcome.failure);
                   });
}
