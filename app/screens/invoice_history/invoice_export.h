#pragma once

#include "api/invoice_service.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

// The history's export of what its filters pick to a CSV file that the user chose, one at a
// time. The server's file is written as it arrives to a file beside the chosen one, which takes
// the chosen name only once the whole file has arrived: a cancelled or failed export leaves
// nothing there (and a file that was there stays as it was).
class InvoiceExport : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool running() const { return m_running; }
    // The invoices written so far, and how many the listing counted when the export started
    // (0 when it did not know).
    qint64 written() const { return m_written; }
    qint64 expected() const { return m_expected; }

    // Exports what `filter` picks to `path`; completes with the text of the notice that says
    // how it ended ("Export enregistré : ", "Export annulé.", "Export impossible : " and why).
    // Refused, with nothing, while an export runs. May outlive this object, which it then no
    // longer touches.
    QCoro::Task<std::optional<QString>> run(const InvoiceService &service, InvoiceFilter filter,
                                            QString path, qint64 expected);
    // Stops the export in flight, if any.
    void cancel() { m_cancel.cancel(); }

signals:
    void changed();

private:
    bool m_running = false;
    qint64 m_written = 0;
    qint64 m_expected = 0;
    DownloadCancel m_cancel;
};
