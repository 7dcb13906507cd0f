#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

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
