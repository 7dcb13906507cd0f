/*
 * Checks how the texts typed in an article or payment row become JSON. The row states hold plain
 * texts, and numbers are read only when toMap is called. A number that cannot be read makes toMap
 * throw a ConversionError, which carries the field at fault and a French message quoting what was
 * typed. The last test covers dispose, which releases the texts.
 */
#include "model/conversion_error.h"
#include "model/invoice_item_state.h"
#include "model/payment_item_state.h"

#include <gtest/gtest.h>

namespace {

// Builds a row from texts as a user would type them. The defaults leave both optional fields
// empty.
InvoiceItemState article(const char *name, const char *price, const char *quantity,
                         const char *taxSpecific = "", const char *code = "",
                         const char *taxGroup = "A")
{
    InvoiceItemState item;
    item.name = QString::fromUtf8(name);
    item.price = QString::fromUtf8(price);
    item.quantity = QString::fromUtf8(quantity);
    item.taxSpecific = QString::fromUtf8(taxSpecific);
    item.code = QString::fromUtf8(code);
    item.taxGroup = QString::fromUtf8(taxGroup);
    return item;
}

TEST(InvoiceItemState, StartsWithOneUnitInGroupA)
{
    const InvoiceItemState item;
    EXPECT_EQ(item.name, QString());
    EXPECT_EQ(item.price, QString());
    EXPECT_EQ(item.quantity, QStringLiteral("1"));
    EXPECT_EQ(item.taxGroup, QStringLiteral("A"));
    EXPECT_EQ(item.taxSpecific, QString());
    EXPECT_EQ(item.code, QString());
}

TEST(InvoiceItemState, ArticleMapHasItsKeysInOrderWithJsonTypes)
{
    // Prices lose their commas and become integers, while quantities are reals even when typed as
    // "2". The specific tax and the code appear only when their text is not empty, and a code of
    // one space counts as filled. Names and codes keep their spaces; numbers ignore those around
    // them.
    const std::pair<InvoiceItemState, const char *> cases[] = {
        {article(" Stylo bleu ", "1,500", "2", "", "", "B"),
         R"({"name":" Stylo bleu ","price":1500,"quantity":2.0,"taxGroup":"B"})"},
        {article("Café", " 999 ", " 2.5 ", "250", "ART-1"),
         R"({"name":"Café","price":999,"quantity":2.5,"taxGroup":"A","taxSpecific":250,"code":"ART-1"})"},
        {article("Sac", "-1,000", "1e3", " -5 ", " "),
         R"({"name":"Sac","price":-1000,"quantity":1000.0,"taxGroup":"A","taxSpecific":-5,"code":" "})"},
    };
    for (const auto &[item, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(item.toMap().dump(), expected);
    }
}

TEST(InvoiceItemState, EachUnreadableNumberFailsTheConversionNamingItsField)
{
    using Field = ConversionError::Field;
    // Each row has one bad field, so the reported field is not a matter of order. Commas are
    // accepted in a price but not in a specific tax, so "1,000" fails there. An empty price is an
    // error, unlike an empty specific tax. The price of twenty nines is too large for 64 bits.
    const std::pair<InvoiceItemState, Field> cases[] = {
        {article("a", "12abc", "1"), Field::price},
        {article("a", "1 500", "1"), Field::price},
        {article("a", "", "1"), Field::price},
        {article("a", "99999999999999999999", "1"), Field::price},
        {article("a", "100", "1,5"), Field::quantity},
        {article("a", "100", "NaN"), Field::quantity},
        {article("a", "100", "Infinity"), Field::quantity},
        {article("a", "100", "abc"), Field::quantity},
        {article("a", "100", "1", "1,000"), Field::taxSpecific},
        {article("a", "100", "1", "12abc"), Field::taxSpecific},
    };
    for (const auto &[item, field] : cases) {
        SCOPED_TRACE((item.price + u'|' + item.quantity + u'|' + item.taxSpecific).toStdString());
        // Caught by hand because the field inside the error has to be examined. ADD_FAILURE
        // records a missing error and lets the remaining rows run, whereas FAIL would leave the
        // test.
        try {
            item.toMap();
            ADD_FAILURE() << "no conversion error";
        } catch (const ConversionError &error) {
            EXPECT_EQ(error.field(), field);
        }
    }
}

TEST(InvoiceItemState, ConversionErrorSaysInFrenchWhatWasTyped)
{
    try {
        article("a", "12abc", "1").toMap();
        FAIL() << "no conversion error";
    } catch (const ConversionError &error) {
        EXPECT_EQ(error.text(),
                  QStringLiteral("Prix unitaire invalide : « 12abc » (nombre entier attendu)."));
        // The standard exception message must carry the same French text, encoded as UTF-8.
        EXPECT_STREQ(error.what(), error.text().toStdString().c_str());
    }
}

TEST(PaymentItemState, MapsKindAndAmountOrFailsOnAnUnreadableAmount)
{
    PaymentItemState payment;
    EXPECT_EQ(payment.type, QString());
    EXPECT_EQ(payment.amount, QString());

    payment.type = QStringLiteral("MOBILEMONEY");
    payment.amount = QStringLiteral(" 1,000 ");
    // The payment's type is written under the key "name", and its amount accepts commas as a price
    // does.
    EXPECT_EQ(payment.toMap().dump(), R"({"name":"MOBILEMONEY","amount":1000})");

    payment.amount = QStringLiteral("mille");
    try {
        payment.toMap();
        FAIL() << "no conversion error";
    } catch (const ConversionError &error) {
        // Payment amounts have a field value of their own, so a caller can tell them from article
        // errors.
        EXPECT_EQ(error.field(), ConversionError::Field::paymentAmount);
        EXPECT_TRUE(error.text().contains(QStringLiteral("« mille »")));
    }
}

TEST(Rows, DisposeReleasesTheTexts)
{
    InvoiceItemState item = article("Stylo", "100", "2", "5", "C1");
    item.dispose();
    EXPECT_TRUE(item.isDisposed());
    // isNull is stricter than isEmpty: a text that was merely cleared to "" would not pass.
    EXPECT_TRUE(item.name.isNull() && item.price.isNull() && item.quantity.isNull()
                && item.taxSpecific.isNull() && item.code.isNull());

    PaymentItemState payment;
    payment.type = QStringLiteral("ESPECES");
    payment.amount = QStringLiteral("5");
    payment.dispose();
    EXPECT_TRUE(payment.isDisposed());
    EXPECT_TRUE(payment.type.isNull() && payment.amount.isNull());
}

} // namespace
