/*
 * Builds the whole PDF before involving the print service, so a record that cannot be laid out is
 * reported through `failed` and nothing is sent.
 */
#include "print/invoice_printing.h"

#include "print/invoice_pdf.h"
#include "print/pdf_printing.h"
#include "print/print_failure.h"

void printInvoiceRecord(const Json &record, QWidget *parent,
                        std::function<void(const QString &reason)> failed)
{
    QByteArray pdf;
    try {
        pdf = buildInvoicePdf(record);
    } catch (const PrintFailure &failure) {
        failed(failure.text());
        return;
    }
    // `failed` can be moved because the error path above has already returned.
    printPdf(invoiceJobName(record), pdf, parent, std::move(failed));
}
