/*
 * Checks the invoice draft, which holds what a user types as text and turns it into totals and
 * request data on demand. The running total forgives: text that cannot be read counts as 0. The
 * payloads are strict and throw ConversionError for it, so a wrong number is not sent. Rows are
 * edited in place, and localTotal() gives the result of the last calculation. Payloads are
 * compared as dumped text, so the order of their keys counts too.
 */
#include "model/amounts.h"
#include "model/conversion_error.h"
#include "model/invoice_choices.h"
#include "model/invoice_draft.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The three number fields of an article row, as text exactly as typed.
struct Line
{
    const char *price;
    const char *quantity;
    const char *taxSpecific;
};

// A draft whose article rows are exactly `lines`.
void setLines(InvoiceDraft &draft, const std::vector<Line> &lines)
{
    // Rows are only added, never removed, so the draft must not already hold more than `lines`,
    // and `lines` needs at least one entry because a new draft has one row. The total is not
    // recalculated here.
    while (draft.itemCount() < static_cast<int>(lines.size()))
        draft.addItem();
    for (size_t i = 0; i < lines.size(); ++i) {
        InvoiceItemState &item = draft.item(static_cast<int>(i));
        item.price = QString::fromUtf8(lines[i].price);
        item.quantity = QString::fromUtf8(lines[i].quantity);
        item.taxSpecific = QString::fromUtf8(lines[i].taxSpecific);
    }
}

TEST(InvoiceDraft, OpensWithOneRowOfEachAndTextsFromTheUserRecord)
{
    // The ifu is a number in this record and must still come out as text.
    const InvoiceDraft draft(Json::parse(
        R"({"fullName":"Awa Dossou","company":{"name":"Sahel SARL","ifu":3201234567890}})"));
    EXPECT_EQ(draft.sellerIfu, QStringLiteral("3201234567890"));
    EXPECT_EQ(draft.operatorName, QStringLiteral("Awa Dossou"));
    EXPECT_EQ(draft.aibGroup, QString());
    EXPECT_EQ(draft.reference, QString());
    ASSERT_EQ(draft.itemCount(), 1);
    EXPECT_EQ(draft.item(0).quantity, QStringLiteral("1"));
    EXPECT_EQ(draft.item(0).taxGroup, QStringLiteral("A"));
    ASSERT_EQ(draft.paymentCount(), 1);
    EXPECT_EQ(draft.payment(0).type, QString());
    EXPECT_EQ(formatAmount(draft.localTotal()), QStringLiteral("0 FCFA"));
    EXPECT_EQ(draft.clientPayload(), std::nullopt);
    EXPECT_EQ(draft.paymentPayload(), Json::array());
    EXPECT_EQ(draft.aib(), std::nullopt);

    // A record with null, missing or wrongly typed parts, or one that is not even an object, gives
    // empty texts and no exception.
    for (const char *user :
         {R"({})", R"({"fullName":null,"company":null})", R"({"company":"Sahel"})", R"([])"}) {
        SCOPED_TRACE(user);
        const InvoiceDraft empty(Json::parse(user));
        EXPECT_EQ(empty.sellerIfu, QString());
        EXPECT_EQ(empty.operatorName, QString());
    }
}

TEST(InvoiceDraft, RunningTotalFollowsTheIntegerRuleAndNeverFails)
{
    // The results fit adding a half and then truncating toward zero: 166.5 becomes 167, plus 100
    // is 267; 0.9999 becomes 1, but -0.9999 becomes 0 and -2497.5 becomes -2497. Commas in a price
    // or tax are dropped, while a comma in a quantity or a space inside a price makes it
    // unreadable. An unreadable price loses only the product and keeps the tax, whereas a product
    // too large loses the whole line, tax included.
    const struct
    {
        std::vector<Line> lines;
        qint64 total;
    } cases[] = {
        // the worked examples
        {{{"1,500", "2.5", ""}}, 3750},
        {{{"333", "0.5", "100"}}, 267},
        {{{"3", "0.3333", ""}}, 1},
        {{{"abc", "2", "100"}}, 100},
        {{{"1,500", "2.5", ""}, {"333", "0.5", "100"}, {"3", "0.3333", ""}, {"abc", "2", "100"}},
         4118},
        {{{"1,500", "2", ""}}, 3000},
        {{{" 1000 ", " 3 ", " 250 "}}, 3250},
        // what does not read counts as 0
        {{{"1 500", "2", ""}}, 0},
        {{{"1000", "1", "1,000"}}, 1000},
        {{{"1000", "1,5", "100"}}, 100},
        {{{"1000", "NaN", "7"}}, 7},
        {{{"1000", "Infinity", "7"}}, 7},
        {{{"1000", "1e400", "7"}}, 7},
        {{{"", "", ""}}, 0},
        // the division truncates toward zero
        {{{"-3", "0.3333", ""}}, 0},
        {{{"999", "-2.5", ""}}, -2497},
        // a line that does not fit counts as 0, the others still count
        {{{"9223372036854775807", "2", "5"}, {"100", "1", ""}}, 100},
        {{{"9223372036854775807", "0.001", ""}}, 0},
        {{{"1", "1e300", "5"}}, 0},
        {{{"99999999999999999999", "1", "5"}}, 5},
        // a line that would take the sum out of 64 bits counts as 0
        {{{"0", "1", "9000000000000000000"}, {"0", "1", "9000000000000000000"}, {"0", "1", "5"}},
         9000000000000000005},
        {{{"0", "1", "-9000000000000000000"}, {"0", "1", "-9000000000000000000"}},
         -9000000000000000000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "first price " << c.lines.front().price << ", "
                                          << c.lines.size() << " line(s)");
        InvoiceDraft draft;
        setLines(draft, c.lines);
        EXPECT_EQ(draft.calculateTotal(), c.total);
        // calculateTotal() returns the sum and also stores it for localTotal(), so both must
        // agree.
        EXPECT_EQ(draft.localTotal(), c.total);
    }
}

TEST(InvoiceDraft, RemovingRowsKeepsOneAndRecomputesTheTotalForArticles)
{
    InvoiceDraft draft;
    setLines(draft, {{"1000", "1", ""}, {"500", "2", ""}});
    // setLines writes straight into the rows, so the total has to be brought up to date by hand;
    // removeItem below does that itself.
    draft.calculateTotal();
    ASSERT_EQ(draft.localTotal(), 2000);

    // The address is kept across the removal: a reference to a row must stay valid when another
    // row goes.
    InvoiceItemState *second = &draft.item(1);
    EXPECT_TRUE(draft.removeItem(0));
    ASSERT_EQ(draft.itemCount(), 1);
    EXPECT_EQ(&draft.item(0), second); // the other row is the same object
    EXPECT_EQ(draft.localTotal(), 1000);

    EXPECT_FALSE(draft.canRemoveItem());
    EXPECT_FALSE(draft.removeItem(0));
    EXPECT_EQ(draft.itemCount(), 1);

    draft.addItem();
    // With two rows only 0 and 1 are valid. Other indexes are refused without touching the list.
    EXPECT_FALSE(draft.removeItem(2)); // outside the list
    EXPECT_FALSE(draft.removeItem(-1));
    EXPECT_EQ(draft.itemCount(), 2);

    EXPECT_FALSE(draft.removePayment(0));
    draft.addPayment();
    draft.payment(1).amount = QStringLiteral("77");
    EXPECT_TRUE(draft.removePayment(0));
    ASSERT_EQ(draft.paymentCount(), 1);
    EXPECT_EQ(draft.payment(0).amount, QStringLiteral("77"));
}

TEST(InvoiceDraft, AddingArticlesIsOfferedUpToTwenty)
{
    InvoiceDraft draft;
    // The loop ends only because canAddItem() turns false at the limit.
    while (draft.canAddItem())
        draft.addItem();
    EXPECT_EQ(draft.itemCount(), 20);
    draft.removeItem(19);
    EXPECT_TRUE(draft.canAddItem());
}

TEST(InvoiceDraft, PaymentPayloadKeepsOnlyCompleteRowsInOrder)
{
    // A row needs both a kind and an amount once blanks are trimmed; a row with only one of them
    // is skipped without an error.
    const struct
    {
        std::vector<std::pair<const char *, const char *>> rows; // kind, amount
        const char *expected;
    } cases[] = {
        {{{"", ""}}, "[]"},
        {{{"VIREMENT", ""}, {"", "500"}, {"  ", " 9 "}, {"ESPECES", "   "}}, "[]"},
        {{{"ESPECES", "1,000"}, {"VIREMENT", ""}, {"CHEQUES", " 2000 "}},
         R"([{"name":"ESPECES","amount":1000},{"name":"CHEQUES","amount":2000}])"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        InvoiceDraft draft;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            // The draft opens with one payment row, so a new one is added from the second onwards.
            if (i > 0)
                draft.addPayment();
            draft.payment(static_cast<int>(i)).type = QString::fromUtf8(c.rows[i].first);
            draft.payment(static_cast<int>(i)).amount = QString::fromUtf8(c.rows[i].second);
        }
        EXPECT_EQ(draft.paymentPayload().dump(), c.expected);
    }

    InvoiceDraft unreadable;
    unreadable.payment(0).type = QStringLiteral("ESPECES");
    unreadable.payment(0).amount = QStringLiteral("abc");
    // This row is complete, so its bad amount is an error and not a reason to skip it.
    EXPECT_THROW(unreadable.paymentPayload(), ConversionError);
}

TEST(InvoiceDraft, ClientPayloadHoldsTheTrimmedNonEmptyBuyerFields)
{
    const struct
    {
        const char *ifu, *name, *contact, *address;
        const char *expected; // nullptr: no client map
    } cases[] = {
        {"", "", "", "", nullptr},
        {"  ", " ", "\t", "   ", nullptr},
        {"", " Kossi ", "", "", R"({"name":"Kossi"})"},
        {" 1234567890123", "Kossi", "+229 97 00 00 00 ", "Cotonou",
         R"({"ifu":"1234567890123","name":"Kossi","contact":"+229 97 00 00 00","address":"Cotonou"})"},
        {"1234567890123", "", "", "Porto-Novo",
         R"({"ifu":"1234567890123","address":"Porto-Novo"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected ? c.expected : "none");
        InvoiceDraft draft;
        draft.clientIfu = QString::fromUtf8(c.ifu);
        draft.clientName = QString::fromUtf8(c.name);
        draft.clientContact = QString::fromUtf8(c.contact);
        draft.clientAddress = QString::fromUtf8(c.address);
        const auto client = draft.clientPayload();
        // If the map is missing, value_or gives a JSON null, and the check fails with a readable
        // difference instead of an exception.
        if (c.expected)
            EXPECT_EQ(client.value_or(Json()).dump(), c.expected);
        else
            EXPECT_EQ(client, std::nullopt);
    }
}

TEST(InvoiceDraft, ItemMapsConvertEveryRowInOrder)
{
    InvoiceDraft draft;
    setLines(draft, {{"1,500", "2", ""}, {"10", "0.5", "3"}});
    draft.item(0).name = QStringLiteral("A");
    draft.item(1).name = QStringLiteral("B");
    // Prices are written as integers and quantities as decimals, even a whole 2.0. The first row
    // has no specific tax, so that key is left out and not sent as 0.
    EXPECT_EQ(draft.itemMaps().dump(),
              R"([{"name":"A","price":1500,"quantity":2.0,"taxGroup":"A"},)"
              R"({"name":"B","price":10,"quantity":0.5,"taxGroup":"A","taxSpecific":3}])");
    draft.item(1).price = QStringLiteral("dix");
    // One unreadable row is enough to refuse the list, even though the other converts.
    EXPECT_THROW(draft.itemMaps(), ConversionError);
}

TEST(InvoiceDraft, PickingASavedClientReplacesEveryBuyerField)
{
    InvoiceDraft draft;
    // The record has no contact, so this text must disappear and not stay beside another client's
    // name.
    draft.clientContact = QStringLiteral("typed before");
    draft.fillClient(Json::parse(R"({"id":4,"name":"Kossi","ifu":1234567890123,"address":null})"));
    EXPECT_EQ(draft.clientIfu, QStringLiteral("1234567890123"));
    EXPECT_EQ(draft.clientName, QStringLiteral("Kossi"));
    EXPECT_EQ(draft.clientContact, QString());
    EXPECT_EQ(draft.clientAddress, QString());
}

TEST(InvoiceDraft, AibIsSentOnlyWhenAGroupIsChosen)
{
    InvoiceDraft draft;
    draft.aibGroup = QStringLiteral("B");
    EXPECT_EQ(draft.aib(), QStringLiteral("B"));
    // The first choice, "Aucun", has an empty value, which means that no group is sent.
    draft.aibGroup = aibChoices().front().value; // "Aucun"
    EXPECT_EQ(draft.aib(), std::nullopt);
}

TEST(InvoiceDraft, DisposeReleasesEveryTextAndRow)
{
    InvoiceDraft draft(Json::parse(R"({"fullName":"Awa","company":{"ifu":"3201234567890"}})"));
    draft.clientName = QStringLiteral("Kossi");
    draft.dispose();
    // isNull() asks for more than isEmpty(): a text merely set to "" would fail here.
    EXPECT_TRUE(draft.sellerIfu.isNull() && draft.operatorName.isNull()
                && draft.clientName.isNull());
    EXPECT_EQ(draft.itemCount(), 0);
    EXPECT_EQ(draft.paymentCount(), 0);
}

TEST(InvoiceChoices, OfferTheFixedListsInOrder)
{
    EXPECT_EQ(taxGroups().join(u','), QStringLiteral("A,B,C,D,E,F"));
    EXPECT_EQ(paymentKinds().join(u','),
              QStringLiteral("ESPECES,VIREMENT,CARTEBANCAIRE,MOBILEMONEY,CHEQUES,CREDIT,AUTRE"));
    QStringList aib;
    for (const AibChoice &choice : aibChoices())
        aib << choice.value + u'=' + choice.label;
    // The first entry starts with "=" because its value is empty.
    EXPECT_EQ(aib.join(u'|'), QString::fromUtf8("=Aucun|A=A — 1 %|B=B — 5 %"));
}

} // namespace
