/*
 * Fills a file dialog from the request and hands it back already open; the answer comes later
 * through fileSelected.
 */
#include "ui/save_dialog.h"

#include <QFileDialog>

QFileDialog *askSavePath(QWidget *parent, const SaveRequest &request,
                         std::function<void(const QString &path)> chosen)
{
    auto *dialog = new QFileDialog(parent, request.title);
    dialog->setObjectName(request.objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(request.nameFilter);
    dialog->setDefaultSuffix(request.suffix);
    dialog->selectFile(request.proposedName);
    // The parent is the context of this connection, so it must not be null.
    QObject::connect(dialog, &QFileDialog::fileSelected, parent, std::move(chosen));
    dialog->open();
    return dialog;
}
