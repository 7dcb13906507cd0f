#pragma once

#include "model/json.h"

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

// What the form and the invoice detail share to finish an invoice that waits at the authority:
// the question asked before it is confirmed for good, and the prefixes of their failures.

// Asks, in a modal dialog, before the invoice is confirmed for good at the authority's total
// `dgiTotal`; the dialog names the environment of the user's company and that total. Completes
// with true ("Confirmer"), false ("Retour") or nothing when the dialog was dismissed.
QCoro::Task<std::optional<bool>> askDefinitiveConfirmation(QWidget *parent, const Json &user,
                                                           qint64 dgiTotal);

// The error box's text when a confirmation or a cancellation got no usable answer.
QString confirmationFailure(const QString &failure);
QString cancellationFailure(const QString &failure);
