#include "services/field_rules.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct RuleCase
{
    const char *field;
    std::function<FieldMessage(const QString &)> rule;
    QString text;
    std::optional<QString> message;
};

QString repeated(const char *unit, int count) { return QString::fromUtf8(unit).repeated(count); }

TEST(FieldRules, EachFieldRuleCountsCharactersOrPresenceOnly)
{
    const QString ifuMessage = QStringLiteral("L'IFU doit contenir exactement 13 chiffres");
    const QString referenceMessage =
        QStringLiteral("La référence doit contenir exactement 24 caractères");
    const QString operatorMessage = QStringLiteral("Le nom de l'opérateur est requis");
    const QString required = QStringLiteral("Requis");
    const auto creditNoteReference = [](const QString &t) { return referenceRule(true, t); };
    const auto saleReference = [](const QString &t) { return referenceRule(false, t); };

    const RuleCase cases[] = {
        {"ifu 13 digits", sellerIfuRule, QStringLiteral("3201234567890"), std::nullopt},
        {"ifu 13 letters", sellerIfuRule, repeated("a", 13), std::nullopt},
        {"ifu 12", sellerIfuRule, repeated("1", 12), ifuMessage},
        {"ifu 14", sellerIfuRule, repeated("1", 14), ifuMessage},
        {"ifu 13 with spaces around", sellerIfuRule, QStringLiteral(" 32012345678 "), std::nullopt},
        {"ifu empty", sellerIfuRule, QString(), ifuMessage},
        {"ifu 13 accented", sellerIfuRule, repeated("é", 13), std::nullopt},
        {"ifu 13 outside the BMP", sellerIfuRule, repeated("\U0001D7D9", 13), std::nullopt},
        {"credit note ref 24", creditNoteReference, repeated("X", 24), std::nullopt},
        {"credit note ref 23", creditNoteReference, repeated("X", 23), referenceMessage},
        {"credit note ref 25", creditNoteReference, repeated("X", 25), referenceMessage},
        {"credit note ref absent", creditNoteReference, QString(), referenceMessage},
        {"sale ref anything", saleReference, QStringLiteral("court"), std::nullopt},
        {"sale ref absent", saleReference, QString(), std::nullopt},
        {"operator", operatorNameRule, QStringLiteral("Awa"), std::nullopt},
        {"operator spaces", operatorNameRule, QStringLiteral("   "), std::nullopt},
        {"operator empty", operatorNameRule, QStringLiteral(""), operatorMessage},
        {"operator absent", operatorNameRule, QString(), operatorMessage},
        {"name one space", articleNameRule, QStringLiteral(" "), std::nullopt},
        {"name empty", articleNameRule, QString(), required},
        {"price letters", articlePriceRule, QStringLiteral("abc"), std::nullopt},
        {"price empty", articlePriceRule, QString(), required},
        {"quantity decimal comma", articleQuantityRule, QStringLiteral("1,5"), std::nullopt},
        {"quantity empty", articleQuantityRule, QString(), required},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(c.rule(c.text), c.message);
    }
}

TEST(FieldRules, PaymentRuleChecksPresenceThenTheNumberThenTheKind)
{
    const QString amountRequired = QStringLiteral("Le montant est requis.");
    const QString notPositive = QStringLiteral("Le montant doit être un entier positif ou nul.");
    const QString chooseKind = QStringLiteral("Choisissez un type de paiement.");
    const struct
    {
        const char *amount;
        const char *kind;
        std::optional<QString> message;
    } cases[] = {
        {"", "", std::nullopt},
        {"   ", " ", std::nullopt},
        {"", "VIREMENT", amountRequired},
        {"  ", "ESPECES", amountRequired},
        {"-5", "VIREMENT", notPositive},
        {"abc", "VIREMENT", notPositive},
        {"1 000", "VIREMENT", notPositive},
        {"1.5", "VIREMENT", notPositive},
        {"-5", "", notPositive}, // the number is judged before the kind
        {"1,000", "", chooseKind},
        {"1,000", "   ", chooseKind},
        {"1,000", "VIREMENT", std::nullopt},
        {" 0 ", "CREDIT", std::nullopt},
        {"-0", "CREDIT", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.amount) + "|" + c.kind);
        EXPECT_EQ(paymentAmountRule(QString::fromUtf8(c.amount), QString::fromUtf8(c.kind)),
                  c.message);
    }
    EXPECT_EQ(paymentAmountRule(QString(), QString()), std::nullopt); // absent texts
}

} // namespace
