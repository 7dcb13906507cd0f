// The invoice form through its widgets, offscreen: what each type shows, the rows and their
// limits, the running total, the choice lists, the saved-client picker and the field rules.

#include "model/amounts.h"
#include "recording_server.h"
#include "screens/clients/client_list_model.h"
#include "screens/clients/client_list_view.h"
#include "screens/clients/client_management_screen.h"
#include "screens/clients/client_management_screen_state.h"
#include "screens/invoice_form/invoice_form_screen.h"
#include "screens/invoice_form/invoice_form_screen_state.h"
#include "ui/choice_field.h"
#include "ui/navigator.h"
#include "ui/text_field.h"
#include "ui/title_bar.h"
#include "widget_helpers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using Reply = RecordingServer::Reply;

// Drives the invoice form the way a user would: widgets are found by object name, typed into or
// clicked, and the results read back from labels, fields and the form's draft. open() builds a
// navigator with the form on top, wired to the fixture's own RecordingServer, and TearDown()
// destroys it, so a test may call the pair again to try another setup. Item and payment cards are
// addressed by position, and a test has to look a card up again after rows are added or removed.
const Json user = Json::parse(R"({"fullName": "Awa Dossou",
    "company": {"ifu": "3201234567890", "environment": "test"}})");

class InvoiceFormScreenTest : public ::testing::Test
{
protected:
    // The defaults give a sales invoice with a token and the sample user; a test passes only what
    // it varies. std::nullopt as token builds the form without the saved-client button.
    void open(const QString &type = QStringLiteral("FV"),
              std::optional<QString> token = QStringLiteral("tok"), const Json &who = user)
    {
        root = std::make_unique<Navigator>();
        root->resize(1100, 800);
        // Puts a page beneath the form, so the form is not the navigator's bottom entry.
        // BottomScreen is declared further down, which works because member function bodies are
        // compiled once the whole class is known.
        root->push(new BottomScreen);
        screen = new InvoiceFormScreen(type, who, server.baseUrl(), token);
        root->push(screen);
        root->show();
        // Qt reports a focus widget only for the active window, so the Tab test depends on this
        // call.
        QApplication::setActiveWindow(root.get());
    }

    // Runs after each test, and some tests also call it in their body before a second open(). The
    // repeat is harmless because resetting an empty pointer does nothing. settle() comes after the
    // reset, so what the destroyed window left pending is dealt with while the server still
    // exists.
    void TearDown() override
    {
        root.reset();
        settle();
    }

    // Looks the card up by its current number each time. After a removal, item(0) can be another
    // card than before, so don't keep the pointer across one.
    QWidget *item(int index) const
    {
        return findNamed(screen, QStringLiteral("item-card-%1").arg(index));
    }
    QWidget *payment(int index) const
    {
        return findNamed(screen, QStringLiteral("payment-card-%1").arg(index));
    }
    // Counts upwards from 0 and stops at the first missing number. The result is the full count
    // only if the cards are numbered without gaps, so a removal that failed to renumber would show
    // up as a count that is too low.
    int cardCount(const QString &prefix) const
    {
        int count = 0;
        while (findNamed(screen, prefix + QString::number(count)))
            ++count;
        return count;
    }
    QString total() const { return findNamed<QLabel>(screen, "total-amount")->text(); }
    // The root parameter is the widget to search in, a card or the whole screen; it hides the
    // navigator member of the same name.
    QString fieldText(QWidget *root, const char *name) const
    {
        return findNamed<QLineEdit>(root, QString::fromLatin1(name))->text();
    }
    // The message under the field whose line edit is named `name`, or nothing.
    std::optional<QString> message(QWidget *root, const char *name) const
    {
        auto *edit = findNamed<QLineEdit>(root, QString::fromLatin1(name));
        // Relies on the line edit being a direct child of its TextField. An extra widget between
        // the two would make the cast yield null.
        return qobject_cast<TextField *>(edit->parentWidget())->errorText();
    }
    // False both for a widget that is hidden and for one that was never created. Visibility is
    // judged relative to the screen, so it does not depend on the window itself being shown.
    bool shown(const char *name) const
    {
        QWidget *widget = findNamed(screen, QString::fromLatin1(name));
        return widget && widget->isVisibleTo(screen);
    }
    void choose(QWidget *root, const char *name, const QString &shownText)
    {
        auto *combo = findNamed<QComboBox>(root, QString::fromLatin1(name));
        const int index = combo->findText(shownText);
        // The text must match an entry exactly. A failed assertion here leaves only this helper,
        // and the calling test carries on.
        ASSERT_GE(index, 0) << shownText.toStdString();
        combo->setCurrentIndex(index);
        // Qt sends activated() for a user's choice but not for setCurrentIndex(), so it is emitted
        // by hand to reach code that listens for it.
        emit combo->activated(index);
    }

    class BottomScreen : public Screen
    {};

    // Declared before the navigator, hence destroyed after it: the form never outlives the server
    // whose address it was given.
    RecordingServer server;
    std::unique_ptr<Navigator> root;
    // Becomes null when the navigator deletes the form, so it cannot dangle between TearDown() and
    // the next open().
    QPointer<InvoiceFormScreen> screen;
};

TEST_F(InvoiceFormScreenTest, EachTypeHasItsTitleColourAndReferenceField)
{
    struct Case
    {
        QString code;
        QString title;
        QColor colour;
        bool reference;
    };
    const Case cases[] = {
        {"FV", "Facture de Vente (FV)", QColor(0x4C, 0xAF, 0x50), false},
        {"EV", "Facture Exportation (EV)", QColor(0x21, 0x96, 0xF3), false},
        {"FA", "Facture d'Avoir (FA)", QColor(0xFF, 0x98, 0x00), true},
        {"EA", "Avoir Exportation (EA)", QColor(0x9C, 0x27, 0xB0), true},
    };
    for (const Case &c : cases) {
        // Names the invoice type in any failure message, since all four cases run through the same
        // assertions.
        SCOPED_TRACE(c.code.toStdString());
        open(c.code);
        auto *titleBar = screen->findChild<TitleBar *>();
        EXPECT_EQ(titleBar->title(), c.title);
        // Samples one rendered pixel at mid-width, four pixels below the top edge. The check holds
        // only while nothing but the background is painted there.
        EXPECT_EQ(titleBar->grab().toImage().pixelColor(titleBar->width() / 2, 4), c.colour);
        EXPECT_EQ(shown("reference-field"), c.reference);
        if (c.reference) {
            auto *field = qobject_cast<TextField *>(
                findNamed<QLineEdit>(screen, "reference-field")->parentWidget());
            QStringList texts;
            // Labels hidden inside the field are skipped, so the hint and the 0/24 counter must
            // really be on view and not merely exist.
            for (QLabel *label : field->findChildren<QLabel *>())
                if (label->isVisibleTo(field))
                    texts.append(label->text());
            EXPECT_TRUE(texts.contains(QStringLiteral("Requis pour les factures d'avoir (FA/EA)")));
            EXPECT_TRUE(texts.contains(QStringLiteral("0/24"))) << texts.join('|').toStdString();
        }
        // Destroys this type's window before the next pass opens another.
        TearDown();
    }
}

TEST_F(InvoiceFormScreenTest, OpensWithTheSessionsSellerAndOneRowOfEach)
{
    open();
    EXPECT_EQ(fieldText(screen, "seller-ifu-field"), QStringLiteral("3201234567890"));
    EXPECT_EQ(fieldText(screen, "operator-name-field"), QStringLiteral("Awa Dossou"));
    EXPECT_EQ(cardCount("item-card-"), 1);
    EXPECT_EQ(cardCount("payment-card-"), 1);
    EXPECT_EQ(fieldText(item(0), "item-quantity-field"), QStringLiteral("1"));
    EXPECT_EQ(findNamed<QComboBox>(item(0), "item-tax-group-field")->currentText(), "A");
    // An index of -1 means nothing is selected: the payment type starts blank, while the tax group
    // above starts at A.
    EXPECT_EQ(findNamed<QComboBox>(payment(0), "payment-type-field")->currentIndex(), -1);
    EXPECT_EQ(total(), QStringLiteral("0 FCFA"));
    EXPECT_FALSE(shown("error-box"));
    EXPECT_FALSE(shown("result-card"));
    EXPECT_FALSE(shown("show-json-button"));
    EXPECT_TRUE(shown("select-saved-client-button"));

    // A record without company or full name leaves both empty.
    TearDown();
    // An empty object stands for a session record lacking both keys.
    open(QStringLiteral("FV"), QStringLiteral("tok"), Json::object());
    EXPECT_EQ(fieldText(screen, "seller-ifu-field"), QString());
    EXPECT_EQ(fieldText(screen, "operator-name-field"), QString());
}

TEST_F(InvoiceFormScreenTest, ArticleLimitAndRemoveButtons)
{
    open();
    auto *add = findNamed<QPushButton>(screen, "add-item-button");
    // The only row of each kind cannot be removed, so an invoice keeps at least one article and
    // one payment.
    EXPECT_FALSE(findNamed(item(0), "remove-item-button")->isEnabled());
    EXPECT_FALSE(findNamed(payment(0), "remove-payment-button")->isEnabled());
    // The button is expected to disable itself at 20 rows. The bound of 25 ends the loop if it
    // doesn't, and the next check then fails instead of the test hanging.
    while (add->isEnabled() && cardCount("item-card-") < 25)
        add->click();
    EXPECT_EQ(cardCount("item-card-"), 20);
    // Compares the draft with the widgets, as the two could drift apart.
    EXPECT_EQ(screen->state()->draft().itemCount(), 20);

    clickNamed(item(3), "remove-item-button");
    settle();
    // Taking out a card from the middle leaves 19 only if the later ones moved down a number;
    // otherwise counting would stop at 3.
    EXPECT_EQ(cardCount("item-card-"), 19);
    EXPECT_TRUE(add->isEnabled());

    clickNamed(screen, "add-payment-button");
    ASSERT_EQ(cardCount("payment-card-"), 2);
    EXPECT_TRUE(findNamed(payment(0), "remove-payment-button")->isEnabled());
    clickNamed(payment(1), "remove-payment-button");
    settle();
    EXPECT_EQ(cardCount("payment-card-"), 1);
    EXPECT_FALSE(findNamed(payment(0), "remove-payment-button")->isEnabled());
}

TEST_F(InvoiceFormScreenTest, TotalFollowsPricesQuantitiesAndSpecificTaxesButNotTaxGroups)
{
    open();
    // The comma groups thousands, so this is 1500, whereas the dot in the quantity below is a
    // decimal point: 1500 × 2.5 = 3750.
    typeInto(item(0), "item-price-field", QStringLiteral("1,500"));
    EXPECT_EQ(total(), QStringLiteral("1 500 FCFA"));
    typeInto(item(0), "item-quantity-field", QStringLiteral("2.5"));
    EXPECT_EQ(total(), QStringLiteral("3 750 FCFA"));

    clickNamed(screen, "add-item-button");
    typeInto(item(1), "item-price-field", QStringLiteral("333"));
    typeInto(item(1), "item-quantity-field", QStringLiteral("0.5"));
    typeInto(item(1), "item-tax-specific-field", QStringLiteral("100"));
    // The second row gives 333 × 0.5 + 100 = 266.5, and with the first row's 3750 that makes
    // 4016.5, shown as 4017. The half rounds up.
    EXPECT_EQ(total(), QStringLiteral("4 017 FCFA"));

    choose(item(1), "item-tax-group-field", QStringLiteral("E"));
    EXPECT_EQ(screen->state()->draft().item(1).taxGroup, QStringLiteral("E"));
    EXPECT_EQ(total(), QStringLiteral("4 017 FCFA"));
    // Payments are entered separately and do not enter the total.
    typeInto(payment(0), "payment-amount-field", QStringLiteral("9,999"));
    EXPECT_EQ(total(), QStringLiteral("4 017 FCFA"));

    // Removing the first row moves the second into its place, group and all.
    clickNamed(item(0), "remove-item-button");
    settle();
    // Only the 266.5 row is left, again rounded up.
    EXPECT_EQ(total(), QStringLiteral("267 FCFA"));
    EXPECT_EQ(findNamed<QComboBox>(item(0), "item-tax-group-field")->currentText(), "E");
    EXPECT_EQ(fieldText(item(0), "item-price-field"), QStringLiteral("333"));
}

TEST_F(InvoiceFormScreenTest, AibListShowsNoChoiceForNone)
{
    open();
    auto *aib = findNamed<QComboBox>(screen, "aib-group-field");
    QStringList choices;
    for (int i = 0; i < aib->count(); ++i)
        choices.append(aib->itemText(i));
    EXPECT_EQ(choices, QStringList({"Aucun", "A — 1 %", "B — 5 %"}));
    // Nothing is selected at first, even though the list has an entry for no levy.
    EXPECT_EQ(aib->currentIndex(), -1);

    choose(screen, "aib-group-field", QStringLiteral("B — 5 %"));
    // The draft holds the bare group letter, not the text shown in the list.
    EXPECT_EQ(screen->state()->draft().aib(), QStringLiteral("B"));
    choose(screen, "aib-group-field", QStringLiteral("Aucun"));
    EXPECT_EQ(screen->state()->draft().aib(), std::nullopt);
    // Choosing "Aucun" clears the selection instead of staying on that entry, so the field looks
    // as it did when the form opened.
    EXPECT_EQ(aib->currentIndex(), -1);
}

TEST_F(InvoiceFormScreenTest, PickedClientReplacesTheBuyerFields)
{
    server.enqueue(Reply::json(200, R"({"data": [{"id": 7, "name": "Société Béninoise",
        "ifu": "1234567890123", "address": "Cotonou"}]})"));
    open();
    // The client in the reply has no contact, so this text shows whether picking overwrites every
    // buyer field or only those the client fills.
    typeInto(screen, "client-contact-field", QStringLiteral("typed before"));
    clickNamed(screen, "select-saved-client-button");
    auto *picker = qobject_cast<ClientManagementScreen *>(root->top());
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->state()->selectionMode());
    // The rows come from the queued reply, so looking one up before loading ends would find
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return !picker->state()->loading(); }));
    ClientListView *list = picker->listView();
    // The list identifies the client by a prefix plus the server's id, here 7.
    const QModelIndex row = picker->listModel()->indexOfIdentifier(QStringLiteral("client-7"));
    // visualRect() is in viewport coordinates, which is why the click goes to the viewport and not
    // to the view.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
    // The picker closes itself after a pick. From here on the test goes through the form and no
    // longer touches the picker pointer.
    ASSERT_TRUE(waitUntil([&] { return root->top() == screen; }));
    settle();

    EXPECT_EQ(fieldText(screen, "client-ifu-field"), QStringLiteral("1234567890123"));
    EXPECT_EQ(fieldText(screen, "client-name-field"), QStringLiteral("Société Béninoise"));
    EXPECT_EQ(fieldText(screen, "client-contact-field"), QString());
    EXPECT_EQ(fieldText(screen, "client-address-field"), QStringLiteral("Cotonou"));
    // The empty contact is left out of the payload altogether, not sent as an empty string.
    EXPECT_EQ(screen->state()->draft().clientPayload(),
              Json::parse(R"({"ifu": "1234567890123", "name": "Société Béninoise",
                  "address": "Cotonou"})"));

    // Going back from the picker changes nothing.
    server.enqueue(Reply::json(200, R"({"data": []})"));
    clickNamed(screen, "select-saved-client-button");
    // Leaves the picker without choosing anyone.
    root->pop();
    settle();
    EXPECT_EQ(fieldText(screen, "client-name-field"), QStringLiteral("Société Béninoise"));
}

TEST_F(InvoiceFormScreenTest, WithoutATokenThereIsNoPicker)
{
    open(QStringLiteral("FV"), std::nullopt);
    // The button is not created at all, which shown() could not tell from a hidden one. The buyer
    // fields can still be filled by hand.
    EXPECT_EQ(findNamed(screen, "select-saved-client-button"), nullptr);
    EXPECT_TRUE(shown("client-name-field"));
}

TEST_F(InvoiceFormScreenTest, RuleMessagesShowOnSendingAndStayUntilTheNextAction)
{
    open(QStringLiteral("FA"));
    // Twelve digits, one short of the required 13.
    typeInto(screen, "seller-ifu-field", QStringLiteral("123456789012"));
    typeInto(screen, "operator-name-field", QString());
    // Two payment rows cover two different amount rules: the first gets a type but no amount, the
    // second a negative amount.
    clickNamed(screen, "add-payment-button");
    choose(payment(0), "payment-type-field", QStringLiteral("VIREMENT"));
    typeInto(payment(1), "payment-amount-field", QStringLiteral("-5"));
    // Typing alone checks nothing.
    EXPECT_EQ(message(screen, "seller-ifu-field"), std::nullopt);

    clickNamed(screen, "prepare-live-button");
    EXPECT_FALSE(screen->state()->loading());
    // A form that breaks a rule is stopped before anything reaches the server.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(message(screen, "seller-ifu-field"),
              QStringLiteral("L'IFU doit contenir exactement 13 chiffres"));
    EXPECT_EQ(message(screen, "reference-field"),
              QStringLiteral("La référence doit contenir exactement 24 caractères"));
    EXPECT_EQ(message(screen, "operator-name-field"),
              QStringLiteral("Le nom de l'opérateur est requis"));
    EXPECT_EQ(message(item(0), "item-name-field"), QStringLiteral("Requis"));
    EXPECT_EQ(message(item(0), "item-price-field"), QStringLiteral("Requis"));
    // The quantity already holds its default of 1, so it passes untouched.
    EXPECT_EQ(message(item(0), "item-quantity-field"), std::nullopt);
    EXPECT_EQ(message(payment(0), "payment-amount-field"),
              QStringLiteral("Le montant est requis."));
    EXPECT_EQ(message(payment(1), "payment-amount-field"),
              QStringLiteral("Le montant doit être un entier positif ou nul."));

    // Corrected texts keep their messages until the next action checks them again.
    typeInto(screen, "operator-name-field", QStringLiteral(" "));
    // The operator rule accepts a single space, yet the old message stays until the simulate click
    // below runs the rules again.
    EXPECT_TRUE(message(screen, "operator-name-field").has_value());
    clickNamed(screen, "simulate-button");
    EXPECT_EQ(message(screen, "operator-name-field"), std::nullopt);
    // The seller number is still wrong, so its message survives the second check and no result
    // appears.
    EXPECT_TRUE(message(screen, "seller-ifu-field").has_value());
    EXPECT_FALSE(shown("result-card"));
}

TEST_F(InvoiceFormScreenTest, TabFollowsTheVisualOrder)
{
    open(QStringLiteral("FA"));
    clickNamed(screen, "add-item-button");
    settle(); // a card added to a shown form is shown from the event loop
    // Covers one whole article card, then the first field of the next, to prove that focus crosses
    // from card to card. The FA type is used because it has the reference field.
    const QList<QWidget *> expected = {
        findNamed(screen, "seller-ifu-field"),      findNamed(screen, "aib-group-field"),
        findNamed(screen, "reference-field"),       findNamed(item(0), "item-name-field"),
        findNamed(item(0), "item-price-field"),     findNamed(item(0), "item-quantity-field"),
        findNamed(item(0), "item-tax-group-field"), findNamed(item(0), "item-tax-specific-field"),
        findNamed(item(0), "item-code-field"),      findNamed(item(0), "remove-item-button"),
        findNamed(item(1), "item-name-field"),
    };
    expected.first()->setFocus();
    for (int i = 1; i < expected.size(); ++i) {
        // Each press goes to whatever holds the focus now, so the chain is followed step by step;
        // the index in the message tells where it broke.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected[i]) << i;
    }
    // Past the last article's controls: its add button, then the buyer.
    findNamed(item(1), "remove-item-button")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), findNamed(screen, "add-item-button"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), findNamed(screen, "select-saved-client-button"));
}

} // namespace
