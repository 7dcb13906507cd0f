// The result card of the invoice form, drawn from each kind of result and from results with
// missing or ill-typed members, and the JSON view of a result.

#include "screens/invoice_form/invoice_result_card.h"
#include "screens/invoice_form/json_dialog.h"
#include "widget_helpers.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Opaque colours with the alpha byte set to FF, compared with grabbed pixels for exact equality.
// The card takes one from the status of its result: green, blue, red and orange for the known
// ones, grey for an error and for a missing or ill-typed status.
constexpr QRgb green = 0xFF4CAF50;
constexpr QRgb blue = 0xFF2196F3;
constexpr QRgb red = 0xFFF44336;
constexpr QRgb orange = 0xFFFF9800;
constexpr QRgb grey = 0xFF9E9E9E;

QString utf8(const char *text) { return QString::fromUtf8(text); }

// Every letter as wide as any other, whatever the font says of itself.
bool isMonospace(const QFont &font)
{
    // The narrowest and widest letters are measured because a font may claim a fixed pitch it does
    // not have, or the reverse.
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(QStringLiteral("iiii"))
        == metrics.horizontalAdvance(QStringLiteral("MMMM"));
}

// One pixel of exactly this colour is enough. The smoothed edges of letters are mixed with the
// background and do not match, so the text must cover at least one pixel fully.
bool showsColour(QWidget *widget, QRgb colour)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour)
                return true;
    return false;
}

// The card in a column of the given width, as the form holds it.
class ResultCardTest : public ::testing::Test
{
public:
    // Replaces the previous host and with it the previous card, so pointers taken from an earlier
    // call are no longer valid. Tests may call it several times.
    InvoiceResultCard *show(const Json &result, int width = 640)
    {
        host = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(host.get());
        card = new InvoiceResultCard(result);
        column->addWidget(card);
        // The stretch takes up the rest of the 900 pixels. Without it the card would be pulled to
        // the full height and the height checks would say nothing.
        column->addStretch(1);
        host->resize(width, 900);
        host->show();
        settle();
        return card;
    }
    InvoiceResultCard *show(const char *result, int width = 640)
    {
        return show(Json::parse(result), width);
    }

    void TearDown() override
    {
        host.reset();
        settle();
    }

    // Every text of the card, from top to bottom, as it reads on screen.
    QStringList texts() const
    {
        // Only the text edits are read, so a label such as the icon is not in the list. They come
        // in the order in which the card holds them, and hidden ones are skipped.
        QStringList list;
        for (QTextEdit *text : card->findChildren<QTextEdit *>())
            if (text->isVisible())
                list << text->toPlainText();
        return list;
    }

    // Gives null when the card has no line of that name; the tests use it for lines their result
    // must produce.
    QTextEdit *text(const char *name) const
    {
        return card->findChild<QTextEdit *>(QString::fromLatin1(name));
    }

    std::unique_ptr<QWidget> host;
    // Owned by the host through the layout, and valid only until the host is replaced or reset.
    InvoiceResultCard *card = nullptr;
};

// Compares the complete list of lines, so an extra line fails as much as a missing one. The
// details heading appears as soon as there is a reconciliation object, even without mismatches. A
// mismatch that is an object is shown as compact JSON, and a lone string in place of the list
// makes one bullet.
TEST_F(ResultCardTest, EachKindOfResultShowsItsHeadingColourAndLines)
{
    struct Case
    {
        const char *result;
        QRgb colour;
        QStringList texts;
    };
    // Integers are grouped, so 1234567 reads "1 234 567", while 1500.5 and 18446744073709551615,
    // which is too large for a signed 64-bit number, are shown as they stand. A missing estimate
    // reads 0. The DGI line is left out unless its total is an integer: both 13850.0 and the
    // string "13900" drop it.
    const Case cases[] = {
        {R"({"status": "local_simulation",
             "message": "Simulation locale réussie - aucune requête envoyée à la DGI",
             "payload": {"ifu": "3201234567890", "items": [{"price": 1000, "quantity": 2.0}]},
             "estimatedTotal": 2000})",
         green,
         {utf8("Simulation locale réussie - aucune requête envoyée à la DGI"),
          utf8("Payload généré:"),
          utf8("{\n  \"ifu\": \"3201234567890\",\n  \"items\": [\n    {\n      \"price\": 1000,\n"
               "      \"quantity\": 2.0\n    }\n  ]\n}")}},
        {R"({"status": "awaiting_confirmation",
             "message": "Montants DGI reçus : vérifiez-les avant confirmation.",
             "invoiceId": 17, "uid": "UID-42", "estimatedTotal": 1234567, "dgiTotal": 1234500})",
         blue,
         {utf8("Montants DGI reçus : vérifiez-les avant confirmation."), "Invoice ID: 17",
          "UID: UID-42", utf8("Total estimé: 1 234 567 FCFA"), "Total DGI: 1 234 500 FCFA"}},
        // No integer "dgiTotal", no "estimatedTotal", no ids.
        {R"({"status": "awaiting_confirmation", "message": "En attente", "dgiTotal": 13850.0})",
         blue,
         {"En attente", "Invoice ID: null", "UID: null", utf8("Total estimé: 0 FCFA")}},
        {R"({"status": "total_mismatch",
             "message": "Écart entre le calcul local et le montant DGI : annulez la demande.",
             "invoiceId": "18", "uid": "UID-43", "estimatedTotal": 13850, "dgiTotal": 13900,
             "reconciliation": {"mismatches": ["total: 13850 / 13900", {"field": "aib"}]}})",
         red,
         {utf8("Écart entre le calcul local et le montant DGI : annulez la demande."),
          "Invoice ID: 18", "UID: UID-43", utf8("Total estimé: 13 850 FCFA"),
          "Total DGI: 13 900 FCFA", utf8("Détails de l'écart:"), utf8("• total: 13850 / 13900"),
          utf8("• {\"field\":\"aib\"}")}},
        {R"({"status": "total_mismatch", "message": "Écart", "invoiceId": 18, "uid": "U",
             "estimatedTotal": 5, "reconciliation": {"other": 1}})",
         red,
         {utf8("Écart"), "Invoice ID: 18", "UID: U", utf8("Total estimé: 5 FCFA"),
          utf8("Détails de l'écart:")}},
        {R"({"status": "total_mismatch", "message": "Écart", "invoiceId": 18, "uid": "U",
             "estimatedTotal": 5})",
         red,
         {utf8("Écart"), "Invoice ID: 18", "UID: U", utf8("Total estimé: 5 FCFA")}},
        {R"({"status": "confirmed", "message": "Facture confirmée avec succès par la DGI",
             "codeMECeFDGI": "TEST-ABCD-EFGH", "uid": "UID-42", "counter": "12/57 FV",
             "qrCode": "F;SIM4567890;TESTABCDEFGH;3201234567890;20240305090900"})",
         green,
         {utf8("Facture confirmée avec succès par la DGI"), "Code MECeF/DGI: TEST-ABCD-EFGH",
          "UID: UID-42", "Compteur: 12/57 FV", "NIM: null",
          "QR Code: F;SIM4567890;TESTABCDEFGH;3201234567890;20240305090900"}},
        {R"({"status": "cancelled", "message": "Demande annulée avec succès", "uid": "U"})",
         orange,
         {utf8("Demande annulée avec succès")}},
        // An error names nothing but the server's words, whatever else it carries.
        {R"({"status": "error", "message": "IFU inconnu", "uid": "U", "codeMECeFDGI": "C",
             "reconciliation": {"mismatches": ["x"]}})",
         grey,
         {"IFU inconnu"}},
        {R"({"uid": "U"})", grey, {utf8("Résultat")}},
        {R"({"status": "confirmed", "message": ""})",
         green,
         {utf8("Résultat"), "Code MECeF/DGI: null", "UID: null", "Compteur: null", "NIM: null",
          "QR Code: null"}},
        // Ill-typed members are shown as their text.
        {R"({"status": 3, "message": 42})", grey, {"42"}},
        {R"({"status": "total_mismatch", "message": {"fr": "Écart"}, "invoiceId": 1, "uid": 2,
             "estimatedTotal": "beaucoup", "dgiTotal": "13900",
             "reconciliation": {"mismatches": "total différent"}})",
         red,
         {utf8("{\"fr\":\"Écart\"}"), "Invoice ID: 1", "UID: 2",
          utf8("Total estimé: beaucoup FCFA"), utf8("Détails de l'écart:"),
          utf8("• total différent")}},
        {R"({"status": "awaiting_confirmation", "message": "M", "estimatedTotal": 1500.5,
             "dgiTotal": 18446744073709551615})",
         blue,
         {"M", "Invoice ID: null", "UID: null", utf8("Total estimé: 1500.5 FCFA"),
          "Total DGI: 18446744073709551615 FCFA"}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.result);
        show(test.result);
        EXPECT_EQ(texts(), test.texts);

        const QImage image = card->grab().toImage();
        // Taken half way along the top edge, away from the corners, and one row down, so the
        // border has to cover the second row as well.
        EXPECT_EQ(image.pixel(image.width() / 2, 1), test.colour) << "border";
        EXPECT_TRUE(showsColour(text("result-heading"), test.colour)) << "heading";
        EXPECT_TRUE(showsColour(card->findChild<QLabel *>("result-icon"), test.colour)) << "icon";
        // Bullets are red by themselves. A result that shows no mismatches has none, and the loop
        // then checks nothing.
        for (QTextEdit *bullet : card->findChildren<QTextEdit *>("mismatch-line"))
            EXPECT_TRUE(showsColour(bullet, red)) << bullet->toPlainText().toStdString();
    }
}

TEST_F(ResultCardTest, IdentifiersAndCodesAreMonospaceAndThePayloadLightOnDark)
{
    show(R"({"status": "confirmed", "codeMECeFDGI": "TEST-ABCD", "uid": "UID-42"})");
    // Label and value share one text edit and differ only in character format, so the widget's own
    // font does not tell how the value looks.
    const auto valueFont = [this](const char *name) {
        QTextCursor cursor(text(name)->document());
        // At the end of the text the cursor reports the format of the character before it, which
        // is the last one of the value.
        cursor.movePosition(QTextCursor::End);
        return cursor.charFormat().font();
    };
    EXPECT_TRUE(isMonospace(valueFont("result-code")));
    EXPECT_TRUE(QFontInfo(valueFont("result-code")).bold());
    EXPECT_TRUE(isMonospace(valueFont("result-uid")));
    EXPECT_FALSE(isMonospace(text("result-uid")->font())) << "only the value is monospace";

    show(R"({"status": "local_simulation", "payload": {"type": "FV"}})");
    QTextEdit *payload = text("payload-text");
    EXPECT_TRUE(isMonospace(payload->font()));
    // Dark box first, then the light text inside it. Both colours must be found exactly.
    EXPECT_TRUE(showsColour(card->findChild<QWidget *>("payload-box"), 0xFF172B4D));
    EXPECT_TRUE(showsColour(payload, 0xFFEDF4FF));
}

TEST_F(ResultCardTest, ALongPayloadScrollsInsideItsBox)
{
    Json items = Json::array();
    // Each article takes four lines of indented JSON, so a hundred of them, with the braces
    // around, make 404 lines, far more than the box can show.
    for (int i = 0; i < 100; ++i)
        items.push_back({{"name", "Article " + std::to_string(i)}, {"price", 1000 + i}});
    show(Json{{"status", "local_simulation"}, {"message", "OK"}, {"payload", {{"items", items}}}});

    QWidget *box = card->findChild<QWidget *>("payload-box");
    QTextEdit *payload = text("payload-text");
    // The box must come close to its limit of 200 pixels but not pass it. The scroll range above
    // zero shows that the rest is reached by scrolling, and the full text is still there to
    // select.
    EXPECT_LE(box->height(), 200);
    EXPECT_GT(box->height(), 150);
    EXPECT_GT(payload->verticalScrollBar()->maximum(), 0);
    EXPECT_LT(card->height(), 400);
    EXPECT_EQ(payload->toPlainText(), formatJson(Json{{"items", items}}));

    // A short payload takes only the height it needs.
    show(R"({"status": "local_simulation", "payload": {"type": "FV"}})");
    EXPECT_LT(card->findChild<QWidget *>("payload-box")->height(), 100);
    EXPECT_EQ(text("payload-text")->verticalScrollBar()->maximum(), 0);
}

TEST_F(ResultCardTest, LongTextsWrapWithinANarrowColumn)
{
    // The runs of 240 and 200 letters hold no space, so wrapping between words is not enough: the
    // lines must also break inside a word.
    const std::string qr = "F;SIM4567890;" + std::string(240, 'Q') + ";20240305090900";
    const std::string message = "La DGI a répondu " + std::string(200, 'x') + " sans détail";
    show(Json{{"status", "confirmed"}, {"message", message}, {"qrCode", qr}}, 360);

    EXPECT_LE(card->width(), 360);
    for (QTextEdit *line : card->findChildren<QTextEdit *>()) {
        SCOPED_TRACE(line->toPlainText().toStdString());
        // The right edge of the line is translated into the card's coordinates, as the line may
        // sit inside other widgets.
        EXPECT_LE(line->mapTo(card, QPoint(line->width(), 0)).x(), card->width());
        // A scroll range of zero in both directions means that the whole text fits in the widget
        // and none of it is cut off.
        EXPECT_EQ(line->verticalScrollBar()->maximum(), 0) << "text hidden below";
        EXPECT_EQ(line->horizontalScrollBar()->maximum(), 0) << "text hidden aside";
    }
    EXPECT_EQ(text("result-qr-code")->toPlainText(), "QR Code: " + QString::fromStdString(qr));
    // The NIM line reads "NIM: null" and serves as the measure of a single line. More than three
    // times its height proves that the text really wrapped.
    EXPECT_GT(text("result-qr-code")->height(), 3 * text("result-nim")->height());
    EXPECT_GT(text("result-heading")->height(), 3 * text("result-nim")->height());
}

// A screen reader gets the text of a line as its name. The payload is the exception: its name is a
// short caption in place of a whole JSON text.
TEST_F(ResultCardTest, EveryTextIsNamedAndSelectableWithTheKeyboard)
{
    show(R"({"status": "total_mismatch", "message": "Écart", "invoiceId": 18, "uid": "UID-43",
             "reconciliation": {"mismatches": ["total"]}, "payload": {"a": 1}})");
    for (QTextEdit *line : card->findChildren<QTextEdit *>()) {
        SCOPED_TRACE(line->objectName().toStdString());
        EXPECT_TRUE(line->isReadOnly());
        // Compared for equality, so any further ability, such as editing or following links, would
        // fail as well.
        EXPECT_EQ(line->textInteractionFlags(),
                  Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        EXPECT_TRUE(line->focusPolicy() & Qt::TabFocus);
        if (line->objectName() == QLatin1String("payload-text"))
            EXPECT_EQ(line->accessibleName(), utf8("Payload généré"));
        else
            EXPECT_EQ(line->accessibleName(), line->toPlainText());
    }

    // End puts the cursor after the last character, and six steps to the left with Shift select
    // the six characters of "UID-43". The label "UID: " before it stays out of the selection.
    QTextEdit *uid = text("result-uid");
    host->activateWindow();
    uid->setFocus();
    QTest::keyClick(uid, Qt::Key_End);
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(uid, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(uid->textCursor().selectedText(), "UID-43");
}

// Holds a window with a button in it, over which the JSON view opens. The button counts its
// clicks, which shows whether a click meant for the view reached what lies behind.
class JsonDialogTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(1000, 720);
        behind = new QPushButton(QStringLiteral("Derrière"), window.get());
        behind->setGeometry(10, 10, 120, 40);
        QObject::connect(behind, &QPushButton::clicked, [this] { ++clicksBehind; });
        window->show();
        // The tests send mouse clicks to the native window, so it has to be on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override
    {
        window.reset();
        settle();
    }

    // Returns while the dialog is still open. A call that ran its own event loop until the dialog
    // closed would never get to the next line here.
    QWidget *open(const Json &map)
    {
        showJsonDialog(window.get(), map);
        settle();
        return openDialog(window.get());
    }

    std::unique_ptr<QWidget> window;
    QPushButton *behind = nullptr;
    int clicksBehind = 0;
};

TEST_F(JsonDialogTest, OpensWithoutWaitingAndShowsTheResultAsItWasWhenOpened)
{
    Json result = Json::parse(R"({"status": "confirmed", "nim": "ÉM-01", "estimatedTotal": 2.0})");
    // Watched through a guarded pointer, because the dialog may be deleted on its own.
    QPointer<QWidget> dialog = open(result);
    // Changed after opening, while the expected text keeps "ÉM-01": the view must hold its own
    // content and not read the caller's result later.
    result["nim"] = "changé";

    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->objectName(), "json-dialog");
    EXPECT_EQ(dialog->windowTitle(), utf8("JSON Résultat"));
    EXPECT_TRUE(dialog->isModal());
    auto *text = findNamed<QPlainTextEdit>(dialog, "json-text");
    ASSERT_NE(text, nullptr);
    // Members stay in the order in which they were written, and 2.0 is not shortened to 2.
    EXPECT_EQ(text->toPlainText(),
              utf8("{\n  \"status\": \"confirmed\",\n  \"nim\": \"ÉM-01\",\n"
                   "  \"estimatedTotal\": 2.0\n}"));
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->height(), 400);
    // Leaves room for a margin of at most 24 pixels on either side.
    EXPECT_GE(text->width(), dialog->width() - 2 * 24);
    EXPECT_TRUE(isMonospace(text->font()));
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByKeyboard);
}

TEST_F(JsonDialogTest, FermerEscapeAndAClickOutsideCloseIt)
{
    const Json result = Json::parse(R"({"status": "cancelled"})");
    // Three ways to close the view, run in turn on a newly opened one each time. The third ignores
    // the dialog and clicks the window behind it.
    const std::pair<const char *, std::function<void(QWidget *)>> ways[] = {
        {"Fermer", [](QWidget *dialog) { clickNamed(dialog, "close-json-button"); }},
        {"Escape", [](QWidget *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }},
        {"outside",
         [this](QWidget *) {
             // Sent to the native window and not to the button, so that Qt itself decides who gets
             // it while a modal dialog is open. The point is the middle of the button, about 70
             // pixels across and 30 down.
             QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                               behind->geometry().center());
         }},
    };
    for (const auto &[way, close] : ways) {
        SCOPED_TRACE(way);
        // The pointer turns null only when the dialog is deleted, so the wait below proves more
        // than that it was hidden.
        QPointer<QWidget> dialog = open(result);
        ASSERT_TRUE(dialog);
        // A press inside leaves it open.
        QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {},
                          findNamed(dialog, "json-text")->geometry().center());
        settle();
        ASSERT_TRUE(dialog && dialog->isVisible());

        close(dialog);
        EXPECT_TRUE(waitUntil([&] { return dialog.isNull(); }));
        EXPECT_EQ(openDialog(window.get()), nullptr);
    }
    // The click outside has closed the view and gone no further.
    EXPECT_EQ(clicksBehind, 0);

    // The button behind works again once the view is gone.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, behind->geometry().center());
    // The same point now reaches the button, which also proves that the earlier clicks were well
    // aimed and that their count of zero means something.
    EXPECT_EQ(clicksBehind, 1);
}

// Nothing runs between the reset and the check, so the dialog must be deleted together with the
// window and not at some later event. An empty object is enough to open it.
TEST_F(JsonDialogTest, GoesAwayWithItsParent)
{
    QPointer<QWidget> dialog = open(Json::object());
    ASSERT_TRUE(dialog);
    window.reset();
    EXPECT_TRUE(dialog.isNull());
}

} // namespace
