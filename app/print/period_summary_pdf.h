#pragma once

#include "model/json.h"
#include "model/period_summary.h"

#include <QByteArray>
#include <QString>

// The printout of a period's summary: an A4 PDF with the company (from the session's user
// record) and the period named `periodTitle` ("Du 01/03/2024 au 31/03/2024"), then the table per
// type and the table per tax group with the sales, the credit notes and the net, as the screen
// shows them. Throws PrintFailure when the PDF writer fails.
QByteArray buildPeriodSummaryPdf(const PeriodSummary &summary, const QString &periodTitle,
                                 const Json &user);
