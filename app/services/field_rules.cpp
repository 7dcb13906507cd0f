/*
 * Checks single field texts and turns each failure into the French message for the user. The
 * length rules share one counter of code points, and the article rules share one test for
 * emptiness; the payment rule alone looks at two texts together. No rule keeps state or changes
 * its input, so they can be called in any order and as often as needed.
 */
#include "services/field_rules.h"

#include "model/number_reading.h"

#include <QRegularExpression>

namespace {

FieldMessage required(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("Requis");
    return std::nullopt;
}

} // namespace

qsizetype characterCount(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A well-formed surrogate pair takes two steps but counts once: "A" followed by an emoji
        // is three code units and gives 2. An unpaired surrogate counts as one character.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

FieldMessage sellerIfuRule(const QString &text)
{
    if (characterCount(text) != 13)
        return QStringLiteral("L'IFU doit contenir exactement 13 chiffres");
    return std::nullopt;
}

FieldMessage referenceRule(bool creditNote, const QString &text)
{
    if (creditNote && characterCount(text) != 24)
        return QStringLiteral("La référence doit contenir exactement 24 caractères");
    return std::nullopt;
}

FieldMessage operatorNameRule(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("Le nom de l'opérateur est requis");
    return std::nullopt;
}

FieldMessage articleNameRule(const QString &text) { return required(text); }
FieldMessage articlePriceRule(const QString &text) { return required(text); }
FieldMessage articleQuantityRule(const QString &text) { return required(text); }

FieldMessage paymentAmountRule(const QString &amount, const QString &kind)
{
    const QString trimmedAmount = amount.trimmed();
    const bool noKind = kind.trimmed().isEmpty();
    // An empty amount passes only when the kind is empty too; a kind chosen without an amount is
    // refused.
    if (trimmedAmount.isEmpty())
        return noKind ? FieldMessage() : QStringLiteral("Le montant est requis.");
    const auto value = readGroupedInteger(trimmedAmount);
    // Text that does not read as an integer gives no value and gets the same message as a negative
    // one; 0 passes.
    if (!value || *value < 0)
        return QStringLiteral("Le montant doit être un entier positif ou nul.");
    if (noKind)
        return QStringLiteral("Choisissez un type de paiement.");
    return std::nullopt;
}

FieldMessage clientNameRule(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Le nom est requis.");
    return std::nullopt;
}

FieldMessage clientIfuRule(const QString &text)
{
    // The pattern is anchored to the whole text, so 14 digits, or 13 followed by a space, do not
    // match. It is built once, on the first call.
    static const QRegularExpression thirteenDigits(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{13}")));
    if (!text.isEmpty() && !thirteenDigits.match(text).hasMatch())
        return QStringLiteral("IFU invalide.");
    return std::nullopt;
}
