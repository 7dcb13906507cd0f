#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QString>
#include <QtPlugin>
#include <functional>
#include <optional>

class QWidget;

// The system's print service, as the printing plugin offers it to the application (registered
// under FISCADESK_PRINTING_PLUGIN, entry.h). Header only: the plugin and the module share it
// without linking each other.

// One document to print.
struct PrintJob
{
    // The job's name in the print service's queue.
    QString name;
    // The paper proposed in the print dialog; the user may change it.
    QPageLayout proposedLayout;
    // The document's PDF bytes for the paper that the service settled on; asked whenever the
    // service needs them. Throws a std::exception whose what() is a French reason, in UTF-8,
    // when they cannot be produced.
    std::function<QByteArray(const QPageLayout &paper)> document;
};

// How a request ended: with `failure`, it failed and the text (French) says why; otherwise the
// service is done with the job, and `printed` says whether it took it (false: the user
// cancelled).
struct PrintOutcome
{
    bool printed = false;
    std::optional<QString> failure;
};

class PrintService
{
public:
    virtual ~PrintService() = default;

    // Shows the system's print dialog over `parent`, then hands the job to the print service.
    // Returns at once, without waiting for the user or the service; `done` runs once, on the
    // user-interface thread, when the service is done with the job.
    virtual void print(PrintJob job, QWidget *parent,
                       std::function<void(const PrintOutcome &outcome)> done) = 0;
};

#define FiscadeskPrintService_iid "org.fiscadesk.PrintService/1"
Q_DECLARE_INTERFACE(PrintService, FiscadeskPrintService_iid)
