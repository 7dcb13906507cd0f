/*
 * Words the final question before an invoice is confirmed at the authority, and the error texts
 * for a confirmation or cancellation that failed.
 */
#include "screens/invoice_form/pending_invoice_actions.h"

#include "model/amounts.h"
#include "model/user_record.h"
#include "ui/dialogs.h"

QCoro::Task<std::optional<bool>> askDefinitiveConfirmation(QWidget *parent, const Json &user,
                                                           qint64 dgiTotal)
{
    // The total comes from the caller and is shown as given; nothing is recomputed or checked
    // here.
    return askConfirmation(
        parent,
        {QStringLiteral("Confirmer définitivement ?"),
         QStringLiteral("Cette action émettra définitivement la facture auprès de la DGI "
                        "(environnement : ")
             + userRecord::environment(user)
             + QStringLiteral("). Vérifiez le montant DGI avant de continuer.\n\n"
                              "Montant DGI : ")
             + formatAmount(dgiTotal),
         QStringLiteral("Retour"), QStringLiteral("Confirmer"),
         QStringLiteral("confirm-live-dialog-button")});
}

QString confirmationFailure(const QString &failure)
{
    // The reason is appended unchanged, so an empty one leaves the text ending in ": ".
    return QStringLiteral("Erreur lors de la confirmation: ") + failure;
}

QString cancellationFailure(const QString &failure)
{
    return QStringLiteral("Erreur lors de l'annulation: ") + failure;
}
