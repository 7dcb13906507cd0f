#pragma once

#include "print/print_service.h"

#include <QList>
#include <QPageLayout>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

// Where and how the user chose to print a job.
struct PrinterChoice
{
    // The print queue ("queue" or "queue/instance"); unused when printing to a file.
    QString printer;
    // Printing to a file instead: the file's path.
    QString outputFile;
    QPageLayout paper;
    // The job's options for the print service (name, value), such as "copies" or "sides".
    QList<std::pair<QString, QString>> options;
};

using PrinterChosen = std::function<void(std::optional<PrinterChoice> choice)>;

// Asks the user where and how to print `job`, over `parent`, without blocking; `chosen` runs
// once with the choice, or with nothing when the user cancelled. The print dialog is the one
// users get; tests put a chooser of their own in its place.
using PrinterChooser =
    std::function<void(const PrintJob &job, QWidget *parent, PrinterChosen chosen)>;
