#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The fixed choices of the invoice form, in the order they are offered.

// Tax groups of an article, each shown as its letter: "A" to "F". A new article has "A".
const QStringList &taxGroups();

// Payment kinds, each shown as its code: "ESPECES", "VIREMENT", "CARTEBANCAIRE",
// "MOBILEMONEY", "CHEQUES", "CREDIT", "AUTRE".
const QStringList &paymentKinds();

// The AIB group of the whole invoice: the text stored and the text shown.
struct AibChoice
{
    QString value;
    QString label;
};

// "" shown as "Aucun", "A" as "A — 1 %", "B" as "B — 5 %".
const QList<AibChoice> &aibChoices();
