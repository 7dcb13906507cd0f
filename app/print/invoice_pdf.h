#pragma once

#include "model/json.h"

#include <QByteArray>
#include <QString>

// The printout of a stored invoice (the server's record, read with the fall-backs of
// invoiceRecord): an A4 PDF document with the seller and the invoice's identity, the seller
// and buyer cards, the article table (which breaks across pages between rows), the breakdown by
// tax group, the payments, the total and, once confirmed, the security elements and the QR
// code. Standard Helvetica fonts, not embedded; characters outside WinAnsi print as "?".
//
// Throws PrintFailure, with a French reason, when a part that cannot be split is taller than a
// page, when the QR code's text is too long for a QR code, or when the PDF writer fails. Needs
// no display and no QApplication.
QByteArray buildInvoicePdf(const Json &record);

// The print job's name: "facture_", the text of the record's "id", ".pdf"; "facture_emcf.pdf"
// when the record has no id.
QString invoiceJobName(const Json &record);

// The job name as a file name to propose: every character that a file name cannot hold, or
// that would make it a path, replaced with "_".
QString invoiceFileName(const Json &record);
