/*
 * Keeps the form's choice lists in function-local statics, built on the first call and then shared
 * by reference.
 */
#include "model/invoice_choices.h"

// submissionKey() in invoice_record.cpp covers the same six letters; a letter added only here
// would show the local sum instead of the authority's figure.
const QStringList &taxGroups()
{
    static const QStringList groups{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"),
                                    QStringLiteral("D"), QStringLiteral("E"), QStringLiteral("F")};
    return groups;
}

const QStringList &paymentKinds()
{
    static const QStringList kinds{QStringLiteral("ESPECES"),       QStringLiteral("VIREMENT"),
                                   QStringLiteral("CARTEBANCAIRE"), QStringLiteral("MOBILEMONEY"),
                                   QStringLiteral("CHEQUES"),       QStringLiteral("CREDIT"),
                                   QStringLiteral("AUTRE")};
    return kinds;
}

// The empty value is the one InvoiceDraft::aib() turns into nothing to send.
const QList<AibChoice> &aibChoices()
{
    // An em dash with a space on each side, and a space before the percent sign.
    static const QList<AibChoice> choices{
        {QString(), QStringLiteral("Aucun")},
        {QStringLiteral("A"), QStringLiteral("A \u2014 1 %")},
        {QStringLiteral("B"), QStringLiteral("B \u2014 5 %")},
    };
    return choices;
}
