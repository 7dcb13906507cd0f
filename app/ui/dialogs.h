#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

enum class ButtonVariant;

struct ConfirmationRequest
{
    QString title;
    QString text;
    QString cancelText;
    QString confirmText;
    QString confirmObjectName;
};

// Shows a modal dialog with the cancelling button first and the confirming one emphasised,
// without blocking the event loop. Completes with true (confirmed), false (cancelled), or
// nothing when the dialog was dismissed (Escape, closed, or its parent went away).
QCoro::Task<std::optional<bool>> askConfirmation(QWidget *parent, ConfirmationRequest request);

// A button of a dialog's button row: Enter activates it while it has the focus, as in the
// system's own dialogs.
QPushButton *makeDialogButton(const QString &text, ButtonVariant variant, const QString &objectName,
                              QWidget *dialog);

// The layout of a dialog: its margins and spacing, with `heading` (its title) first; the caller
// adds the content and then the button row.
QVBoxLayout *makeDialogColumn(QDialog *dialog, QWidget *heading);

// A dialog's button row, on the right: the cancelling button, then the confirming one.
QHBoxLayout *makeDialogButtonRow(QPushButton *cancel, QPushButton *confirm);
