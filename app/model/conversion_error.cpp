/*
 * Builds the French message for a number that does not read from the field and the typed text,
 * once, when the exception is constructed. Typing "12a" as a price gives "Prix unitaire invalide :
 * « 12a » (nombre entier attendu).".
 */
#include "model/conversion_error.h"

namespace {

QString messageFor(ConversionError::Field field, const QString &typed)
{
    const QString quoted = QStringLiteral("« %1 »").arg(typed);
    switch (field) {
    case ConversionError::Field::price:
        return QStringLiteral("Prix unitaire invalide : %1 (nombre entier attendu).").arg(quoted);
    case ConversionError::Field::quantity:
        return QStringLiteral("Quantité invalide : %1 (nombre attendu, avec un point décimal).")
            .arg(quoted);
    case ConversionError::Field::taxSpecific:
        return QStringLiteral(
                   "Taxe spécifique invalide : %1 (nombre entier attendu, sans séparateur).")
            .arg(quoted);
    case ConversionError::Field::paymentAmount:
        return QStringLiteral("Montant de paiement invalide : %1 (nombre entier attendu).")
            .arg(quoted);
    }
    return quoted;
}

} // namespace

// Members initialise in declaration order, so m_text must stay declared before m_utf8, which is
// converted from it.
ConversionError::ConversionError(Field field, const QString &typed)
    : m_field(field), m_text(messageFor(field, typed)), m_utf8(m_text.toStdString())
{}
