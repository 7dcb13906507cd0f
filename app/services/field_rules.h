#pragma once

#include <QString>
#include <QStringView>
#include <optional>

// The rules attached to the fields of the invoice form and of the client dialog. Each takes the
// field's current text (a null QString stands for an absent text and counts as empty) and gives
// nothing when the field passes, or the message to show under it. Texts are taken as typed, not
// trimmed, except by the payment rule.

using FieldMessage = std::optional<QString>;

// Characters as the user sees them: Unicode code points, so that a character outside the
// Basic Multilingual Plane counts once.
qsizetype characterCount(QStringView text);

// Exactly 13 characters; whether they are digits is not checked.
FieldMessage sellerIfuRule(const QString &text);

// For a credit note, exactly 24 characters; any text passes on other invoices.
FieldMessage referenceRule(bool creditNote, const QString &text);

// Not empty (a single space passes).
FieldMessage operatorNameRule(const QString &text);

// An article's name, unit price and quantity must each be typed ("Requis"); whether the price or
// quantity reads as a number is left to the conversion of the row.
FieldMessage articleNameRule(const QString &text);
FieldMessage articlePriceRule(const QString &text);
FieldMessage articleQuantityRule(const QString &text);

// Attached to a payment row's amount, given the row's kind: a row left entirely empty passes
// (it is not sent); otherwise the amount must be a whole number of FCFA, zero or more, and a
// kind must be chosen.
FieldMessage paymentAmountRule(const QString &amount, const QString &kind);

// The client dialog: a name that is not only spaces, and an IFU that is empty or exactly 13
// digits as typed (surrounding spaces make it invalid).
FieldMessage clientNameRule(const QString &text);
FieldMessage clientIfuRule(const QString &text);
