#pragma once

#include <QString>
#include <functional>

class QFileDialog;
class QWidget;

struct SaveRequest
{
    QString title;
    QString objectName;
    // "Documents PDF (*.pdf)"; the suffix is added to a name chosen without one.
    QString nameFilter;
    QString suffix;
    QString proposedName;
};

// Opens the system's save dialog over `parent` without waiting for it; the dialog itself asks
// before it replaces an existing file. `chosen` runs with the path chosen, while `parent` is
// still there; nothing runs when the dialog is cancelled. The dialog deletes itself once closed.
QFileDialog *askSavePath(QWidget *parent, const SaveRequest &request,
                         std::function<void(const QString &path)> chosen);
