// The invoice detail drawn from records: every section and its fall-backs, the widths that
// follow the window, and the QR code read back by an independent decoder (zbarimg); then what
// it does with an invoice against the loopback recording server: confirm, cancel, ask an
// uncertain outcome again, and start a credit note.

#include "recording_server.h"
#include "screens/invoice_detail/invoice_detail_screen.h"
#include "screens/invoice_form/invoice_form_screen.h"
#include "ui/action_button.h"
#include "ui/choice_field.h"
#include "ui/navigator.h"
#include "ui/qr_code_view.h"
#include "ui/title_bar.h"
#include "widget_helpers.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using Rows = QList<std::pair<QString, QString>>;
using Reply = RecordingServer::Reply;

// The signed-in user, shared by all tests. The name differs from the operator in the sales below,
// so a test can tell which of the two a field was filled from, and the environment appears in the
// confirmation question.
const Json user = Json::parse(R"({"fullName": "Koffi Mensah",
    "company": {"name": "ACME Bénin SARL", "ifu": "3201234567890", "environment": "test"}})");

// A confirmed sale as the local server stores it.
const char *const confirmedSale = R"({
    "id": 42, "type": "FV", "status": "confirmed",
    "createdAt": "2024-03-05T09:07:44", "confirmedAt": "2024-03-05T09:09:00",
    "companyName": "ACME Bénin SARL", "ifu": "3201234567890", "dgiUid": "UID-123",
    "estimatedTotal": 13850, "dgiTotal": 13850,
    "request": {
        "type": "FV", "ifu": "3201234567890", "operator": {"name": "Awa Dossou"},
        "items": [
            {"name": "Riz 25 kg", "code": "RZ-25", "price": 12000, "quantity": 1, "taxGroup": "B"},
            {"name": "Sachet", "price": 100, "quantity": 2.0, "taxGroup": "A", "taxSpecific": 50},
            "pas un article"],
        "payment": [{"name": "ESPECES", "amount": 10000}, {"name": "MOBILEMONEY", "amount": 3850.7}],
        "client": {"name": "Société Béninoise d'Électricité", "ifu": 3202300012345, "address": "Cotonou"}},
    "dgiResponses": {
        "submission": {"taa": 200, "tab": 12000, "aib": 0},
        "confirmation": {"codeMECeFDGI": "TEST-ABCD-EFGH-IJKL-MNOP", "counters": "12/57 FV",
                         "nim": "SIM4567890", "dateTime": "2024-03-05T09:09:00",
                         "qrCode": "F;SIM4567890;TESTABCDEFGHIJKLMNOP;3201234567890;20240305090900"}}})";

// Opens the detail screen over a blank one and reads its sections back as plain text. The members
// are public because the check functions in the case table of PartialRecordsShowWhatTheyHave reach
// them through a reference to this base class, which protected access would refuse.
class InvoiceDetailTest : public ::testing::Test
{
public:
    InvoiceDetailScreen *open(const Json &record, int width = 1280)
    {
        root = std::make_unique<Navigator>();
        root->resize(width, 720);
        // The blank screen underneath gives the back button somewhere to return to; the detail is
        // at depth 2.
        root->push(new Screen);
        screen = new InvoiceDetailScreen(record, user, server.baseUrl(), QStringLiteral("tok"));
        root->push(screen);
        root->show();
        settle();
        return screen;
    }
    InvoiceDetailScreen *open(const char *record, int width = 1280)
    {
        return open(Json::parse(record), width);
    }

    void TearDown() override
    {
        // The window goes before the server, which is a member and lives until the fixture is
        // destroyed, so no screen outlives the server it talks to.
        root.reset();
        settle();
    }

    // Gives null for a section that was not built, which some tests expect.
    QWidget *section(const char *name) const
    {
        return screen->findChild<QWidget *>(QString::fromLatin1(name));
    }
    // The label and value of each row of a section, in order.
    Rows rows(const char *sectionName) const
    {
        // A row is recognised by its "role" property, at any depth in the section. A missing
        // section and one without rows both give an empty list, so a test that must tell them
        // apart also has to look at section().
        Rows list;
        QWidget *card = section(sectionName);
        if (!card)
            return list;
        for (QWidget *row : card->findChildren<QWidget *>())
            if (row->property("role") == "infoRow")
                list.append({row->findChild<QLabel *>("row-label")->text(),
                             row->findChild<QLabel *>("row-value")->text()});
        return list;
    }
    QString text(const char *name) const
    {
        auto *label = screen->findChild<QLabel *>(QString::fromLatin1(name));
        // The marker keeps a label that does not exist apart from one that exists with an empty
        // text.
        return label ? label->text() : QStringLiteral("<none>");
    }

    RecordingServer server;
    std::unique_ptr<Navigator> root;
    QPointer<InvoiceDetailScreen> screen;
};

TEST_F(InvoiceDetailTest, AConfirmedInvoiceShowsEverySection)
{
    open(confirmedSale);
    EXPECT_EQ(screen->findChild<TitleBar *>()->title(), "Détail de la facture");
    auto *print = findNamed<QToolButton>(screen, "print-button");
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->text(), "Imprimer");
    EXPECT_TRUE(print->isEnabled());
    // right() is the last pixel inside the button, hence the extra 1: in a bar 1280 wide, a button
    // ending at pixel 1271 leaves 1280 - 1 - 1271 = 8.
    EXPECT_EQ(print->parentWidget()->width() - 1 - print->geometry().right(), 8)
        << "the gap after the print button";

    EXPECT_EQ(text("heading-company"), "ACME Bénin SARL");
    EXPECT_EQ(text("heading-seller"), "IFU vendeur : 3201234567890  ·  Opérateur : Awa Dossou");
    EXPECT_EQ(text("heading-title"), "TEST-ABCD-EFGH-IJKL-MNOP");
    // The seconds are dropped, not rounded: 09:07:44 shows as 09:07.
    EXPECT_EQ(text("heading-reference"), "Référence interne #42 · 05/03/2024 09:07");
    EXPECT_EQ(text("invoice-status-chip"), "Confirmée");

    EXPECT_EQ(
        rows("seller-section"),
        (Rows{{"Nom", "ACME Bénin SARL"}, {"IFU", "3201234567890"}, {"Opérateur", "Awa Dossou"}}));
    // The buyer's IFU is a number in the record and still shows as plain digits; the contact is
    // absent and gives a dash, while the row itself stays.
    EXPECT_EQ(rows("buyer-section"),
              (Rows{{"Nom", "Société Béninoise d'Électricité"},
                    {"IFU", "3202300012345"},
                    {"Adresse", "Cotonou"},
                    {"Contact", "—"}}));
    // The last two rows depend on the record: without a request UID and a confirmation date this
    // section has three rows, as the tests below expect.
    EXPECT_EQ(rows("invoice-info-section"),
              (Rows{{"Type", "FV"},
                    {"État", "Confirmée"},
                    {"Date", "05/03/2024 09:07"},
                    {"UID de la demande DGI", "UID-123"},
                    {"Date de confirmation", "05/03/2024 09:09"}}));

    auto *table = screen->findChild<QTableWidget *>("items-table");
    ASSERT_NE(table, nullptr);
    // The record lists three articles, but the third is a bare string and is skipped instead of
    // giving an empty row or failing.
    ASSERT_EQ(table->rowCount(), 2);
    QStringList headings;
    for (int column = 0; column < 5; ++column)
        headings << table->horizontalHeaderItem(column)->text();
    EXPECT_EQ(headings,
              (QStringList{"Article", "Prix unitaire", "Quantité", "Taxe", "Montant TTC"}));
    // The specific tax is added once per line, not per unit: 100 x 2.0 + 50 = 250. The quantity
    // keeps the form it has in the record, 2.0 and not 2, and an article without a code has no
    // second line in its cell.
    const QStringList expected[] = {
        {"Riz 25 kg\nCode : RZ-25", "12 000 FCFA", "1", "B", "12 000 FCFA"},
        {"Sachet", "100 FCFA", "2.0", "A", "250 FCFA"},
    };
    for (int row = 0; row < 2; ++row) {
        QStringList cells;
        for (int column = 0; column < 5; ++column)
            cells << table->item(row, column)->text();
        EXPECT_EQ(cells, expected[row]);
    }
    EXPECT_EQ(table->columnWidth(0), 180);
    EXPECT_EQ(table->height(), table->viewport()->height() + table->horizontalHeader()->height())
        << "every article shows without scrolling up and down";

    // The groups follow the order of the articles, whose first is in group B. Group A shows 200
    // because the specific tax of 50 has its own row, and an AIB of zero is still listed because
    // the authority sent it.
    EXPECT_EQ(rows("tax-section"),
              (Rows{{"Groupe B", "12 000 FCFA"},
                    {"Groupe A", "200 FCFA"},
                    {"Taxes spécifiques", "50 FCFA"},
                    {"AIB", "0 FCFA"}}));
    // The fraction of 3850.7 is cut off; rounding would give 3 851.
    EXPECT_EQ(rows("payments-section"),
              (Rows{{"ESPECES", "10 000 FCFA"}, {"MOBILEMONEY", "3 850 FCFA"}}));
    EXPECT_EQ(text("total-label"), "TOTAL TTC · DGI");
    EXPECT_EQ(text("total-amount"), "13 850 FCFA");
    EXPECT_EQ(rows("security-section"),
              (Rows{{"Code MECeF/DGI", "TEST-ABCD-EFGH-IJKL-MNOP"},
                    {"Compteurs", "12/57 FV"},
                    {"NIM", "SIM4567890"},
                    {"Heure de confirmation", "05/03/2024 09:09"}}));
    auto *qr = screen->findChild<QrCodeView *>();
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->size(), QSize(220, 220));
    EXPECT_EQ(qr->accessibleName(), "QR code de la facture");
    EXPECT_EQ(text("qr-code-text"),
              "F;SIM4567890;TESTABCDEFGHIJKLMNOP;3201234567890;20240305090900");
    EXPECT_TRUE(screen->findChild<QLabel *>("qr-code-text")->textInteractionFlags()
                & Qt::TextSelectableByMouse);
    // Checks the first row of the page, so values can be selected with the keyboard as well as the
    // mouse.
    EXPECT_TRUE(screen->findChild<QLabel *>("row-value")->textInteractionFlags()
                & Qt::TextSelectableByKeyboard);
}

TEST_F(InvoiceDetailTest, ARecordWithNoKeysFallsBackEverywhere)
{
    open("{}");
    EXPECT_EQ(text("heading-company"), "—");
    EXPECT_EQ(text("heading-seller"), "IFU vendeur : —  ·  Opérateur : —");
    EXPECT_EQ(text("heading-title"), "Facture —");
    EXPECT_EQ(text("heading-reference"), "Référence interne #— · Date inconnue");
    EXPECT_EQ(text("invoice-status-chip"), "État inconnu");
    EXPECT_EQ(rows("seller-section"), (Rows{{"Nom", "—"}, {"IFU", "—"}, {"Opérateur", "—"}}));
    EXPECT_EQ(rows("buyer-section"),
              (Rows{{"Nom", "—"}, {"IFU", "—"}, {"Adresse", "—"}, {"Contact", "—"}}));
    // The type, state and date rows stay with their fall-backs, while the request UID and the
    // confirmation date have no row at all when they are absent.
    EXPECT_EQ(rows("invoice-info-section"),
              (Rows{{"Type", "—"}, {"État", "État inconnu"}, {"Date", "Date inconnue"}}));
    EXPECT_EQ(text("no-items"), "Aucun article enregistré.");
    EXPECT_EQ(text("no-tax-breakdown"), "Aucune ventilation fiscale disponible.");
    EXPECT_TRUE(rows("tax-section").isEmpty());
    EXPECT_EQ(text("no-payments"), "Aucun moyen de paiement renseigné.");
    // The heading says which total is shown: without an authority total it is the estimate, and
    // that counts as 0 when it is absent too.
    EXPECT_EQ(text("total-label"), "TOTAL TTC · ESTIMATION");
    EXPECT_EQ(text("total-amount"), "0 FCFA");
    EXPECT_EQ(
        text("security-waiting"),
        "Les codes de sécurité et le QR code seront disponibles après confirmation par la DGI.");
    EXPECT_EQ(screen->findChild<QrCodeView *>(), nullptr);
}

TEST_F(InvoiceDetailTest, PartialRecordsShowWhatTheyHave)
{
    const struct
    {
        const char *name, *record;
        // Each case brings its own checks, which get the fixture after the record has been opened.
        std::function<void(InvoiceDetailTest &)> check;
    } cases[] = {
        {"unconfirmed sale", R"({"type": "FV", "status": "awaiting_confirmation", "dgiUid": null,
            "confirmedAt": null, "dgiTotal": null, "estimatedTotal": 1234567})",
         [](InvoiceDetailTest &t) {
             EXPECT_EQ(t.text("heading-title"), "Facture FV");
             // A null UID or confirmation date counts as absent, so neither of them adds a row to
             // the usual three.
             EXPECT_EQ(t.rows("invoice-info-section").size(), 3);
             EXPECT_NE(t.text("security-waiting"), "<none>");
             EXPECT_EQ(t.screen->findChild<QrCodeView *>(), nullptr);
             EXPECT_EQ(t.text("total-label"), "TOTAL TTC · ESTIMATION");
             // With a null authority total the estimate is used, its digits grouped by three.
             EXPECT_EQ(t.text("total-amount"), "1 234 567 FCFA");
         }},
        {"confirmation with only a QR code", R"({"type": "FV", "confirmedAt": "2024-03-05T09:09:00",
            "dgiResponses": {"confirmation": {"qrCode": "F;X"}}})",
         [](InvoiceDetailTest &t) {
             EXPECT_EQ(t.text("heading-title"), "Facture FV");
             // The confirmation has no time of its own, so the record's confirmedAt fills that
             // row; the other missing elements show dashes but keep their rows.
             EXPECT_EQ(t.rows("security-section"),
                       (Rows{{"Code MECeF/DGI", "—"},
                             {"Compteurs", "—"},
                             {"NIM", "—"},
                             {"Heure de confirmation", "05/03/2024 09:09"}}));
             EXPECT_NE(t.screen->findChild<QrCodeView *>(), nullptr);
         }},
        {"confirmation time not ISO", R"({"dgiResponses": {"confirmation": {"codeMECeFDGI": "C",
            "dateTime": "05/03/2024 09:09:00", "qrCode": ""}}, "confirmedAt": "2024-03-05T09:09:00"})",
         [](InvoiceDetailTest &t) {
             // A time that is present but unreadable is reported as unknown. The valid confirmedAt
             // does not replace it, because that fall-back is for a missing time.
             EXPECT_EQ(t.rows("security-section").last(),
                       (std::pair<QString, QString>("Heure de confirmation", "Date inconnue")));
             EXPECT_EQ(t.screen->findChild<QrCodeView *>(), nullptr)
                 << "an empty QR text draws nothing";
             EXPECT_EQ(t.text("heading-title"), "C");
         }},
        {"status outside the detail table",
         R"({"status": "confirming", "dgiTotal": "1000", "estimatedTotal": 900})",
         [](InvoiceDetailTest &t) {
             // A status without a French label is shown as it is stored, both in the chip and in
             // the information section.
             EXPECT_EQ(t.text("invoice-status-chip"), "confirming");
             EXPECT_EQ(t.rows("invoice-info-section")[1].second, "confirming");
             // The label and the amount are decided separately: an authority total that is present
             // selects the DGI label, but as a string it is not read as a number and gives 0. The
             // estimate of 900 is not used.
             EXPECT_EQ(t.text("total-label"), "TOTAL TTC · DGI");
             EXPECT_EQ(t.text("total-amount"), "0 FCFA");
         }},
        {"AIB without groups", R"({"request": {"items": [{"name": "x", "price": 5, "quantity": 1}]},
            "dgiResponses": {"submission": {"aib": 12000}}})",
         [](InvoiceDetailTest &t) {
             // The message about the missing breakdown concerns the groups only, so it appears
             // together with the AIB row.
             EXPECT_EQ(t.text("no-tax-breakdown"), "Aucune ventilation fiscale disponible.");
             EXPECT_EQ(t.rows("tax-section"), (Rows{{"AIB", "12 000 FCFA"}}));
         }},
        {"authority's amount for group A only", R"({"request": {"items": [
            {"name": "a", "price": 10000, "quantity": 1, "taxGroup": "A"},
            {"name": "b", "price": 300, "quantity": 1.5, "taxGroup": "B", "taxSpecific": 0},
            {"name": "g", "price": 70, "quantity": 1, "taxGroup": "G"}]},
            "dgiResponses": {"submission": {"taa": 11800, "tag": 1}}})",
         [](InvoiceDetailTest &t) {
             // Group A takes the authority's 11 800 instead of its article's 10 000. Group B has
             // no such amount and is computed as 300 x 1.5 = 450. Group G shows its article's 70
             // although the submission holds a "tag" of 1. A specific tax of zero adds no row.
             EXPECT_EQ(t.rows("tax-section"),
                       (Rows{{"Groupe A", "11 800 FCFA"},
                             {"Groupe B", "450 FCFA"},
                             {"Groupe G", "70 FCFA"}}));
         }},
        {"empty article code",
         R"({"request": {"items": [{"name": "Riz", "code": "", "price": 1, "quantity": 1}]}})",
         [](InvoiceDetailTest &t) {
             // A code that is present but empty still gives the second line, unlike a missing
             // code.
             EXPECT_EQ(t.screen->findChild<QTableWidget *>("items-table")->item(0, 0)->text(),
                       "Riz\nCode : ");
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        open(c.record);
        c.check(*this);
    }
}

TEST_F(InvoiceDetailTest, WidthsFollowTheWindow)
{
    // Narrow layouts take the window's width less the page's margins and, when the page
    // scrolls, the scroll bar.
    const struct
    {
        // At 1280 the content is 1000 wide and holds two parties of 450 with the 12 between them.
        // At 900 it is at most 868, so the parties keep their 450 but are stacked, and the heading
        // columns too. In the two narrow windows each block takes the width available.
        int window;
        bool wide;
        bool partiesSideBySide;
        bool headingSideBySide;
    } cases[] = {
        {1280, true, true, true},
        {900, true, false, false},
        {700, false, false, false},
        {420, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window);
        open(confirmedSale, c.window);
        auto *page = screen->findChild<QScrollArea *>("invoice-detail-scroll");
        const int content = std::min(1000, page->viewport()->width() - 32);
        // The viewport may lose the width of the scroll bar and nothing more; this lower bound
        // keeps the expected width, itself taken from the viewport, from hiding a page that has
        // become too narrow.
        EXPECT_GE(content, std::min(1000, c.window - 32 - page->verticalScrollBar()->width()));
        EXPECT_EQ(screen->findChild<QWidget *>("invoice-detail-content")->width(), content);
        EXPECT_LE(page->widget()->width(), page->viewport()->width())
            << "the page never scrolls sideways";

        QWidget *seller = section("seller-section");
        QWidget *buyer = section("buyer-section");
        const int party = c.wide ? 450 : content;
        EXPECT_EQ(seller->width(), party);
        EXPECT_EQ(buyer->width(), party);
        EXPECT_EQ(seller->y() == buyer->y(), c.partiesSideBySide);
        // bottom() is the last pixel inside, so the 1 steps just below the seller and the 12 is
        // the gap: a seller from y 0 to 149 puts the buyer at 162.
        if (!c.partiesSideBySide)
            EXPECT_EQ(buyer->y(), seller->geometry().bottom() + 1 + 12);

        // The labels are only used to find the columns: the parent of each is the column whose
        // width and place are checked.
        QWidget *company = screen->findChild<QWidget *>("heading-company")->parentWidget();
        QWidget *title = screen->findChild<QWidget *>("heading-title")->parentWidget();
        // A narrow column is the content less 20 on either side: a content of 388 leaves 348.
        const int column = c.wide ? 440 : content - 40;
        EXPECT_EQ(company->width(), column);
        EXPECT_EQ(title->width(), column);
        EXPECT_EQ(company->y() == title->y(), c.headingSideBySide);
        if (c.headingSideBySide)
            EXPECT_EQ(title->geometry().right(), title->parentWidget()->width() - 20 - 1)
                << "the two columns are pushed to the edges";

        // The article table scrolls sideways on its own when its columns do not fit.
        auto *table = screen->findChild<QTableWidget *>("items-table");
        EXPECT_LE(table->width(), content - 32);
        // The horizontal scroll bar takes its height from the table only while it is shown, so the
        // table must grow by that much or its last row would be partly covered.
        EXPECT_EQ(table->height(),
                  table->viewport()->height() + table->horizontalHeader()->height()
                      + (table->horizontalScrollBar()->isVisible()
                             ? table->horizontalScrollBar()->height()
                             : 0));
    }
}

// The text of the one QR code of `image`, as zbarimg reads it: the bytes as they are
// (-Sbinary, without zbar's guess of their character set), read as UTF-8.
QString decodeQrCode(const QImage &image)
{
    // The folder and the picture in it are removed when the function returns. Failures come back
    // as a text in angle brackets, so the comparison in the test prints the reason beside the
    // expected code.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("screen.png"));
    if (!image.save(file))
        return QStringLiteral("<not saved>");
    QProcess zbar;
    zbar.start(
        QStringLiteral("zbarimg"),
        {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), file});
    // Also false when the program could not be started, for instance when it is not installed; the
    // error string tells this from the 30 second limit.
    if (!zbar.waitForFinished(30000))
        return QStringLiteral("<zbarimg did not finish: %1>").arg(zbar.errorString());
    if (zbar.exitCode() != 0)
        return QStringLiteral("<zbarimg found nothing: %1>").arg(zbar.exitCode());
    QByteArray out = zbar.readAllStandardOutput();
    // One line end at most is removed, as it can come from the tool; the rest is compared byte for
    // byte.
    if (out.endsWith('\n'))
        out.chop(1);
    return QString::fromUtf8(out);
}

TEST_F(InvoiceDetailTest, TheQrCodeOnScreenReadsBackExactly)
{
    // The three texts are plain ASCII, accented text whose letters take several bytes in UTF-8,
    // and a long one that needs a much larger symbol with a two-byte letter at its very end.
    const QString texts[] = {
        QStringLiteral("F;SIM4567890;TESTABCDEFGHIJKLMNOP;3201234567890;20240305090900"),
        QStringLiteral(
            "F;SIM0001234;Société Générale d'Électricité, reçu n° 12 — ÀÉÎÕÜ;20241231233000"),
        QString(300, u'x') + QStringLiteral("é"),
    };
    for (const QString &code : texts) {
        SCOPED_TRACE(code.toStdString());
        Json record = Json::parse(confirmedSale);
        record["dgiResponses"]["confirmation"]["qrCode"] = code.toStdString();
        open(record);
        auto *qr = screen->findChild<QrCodeView *>();
        ASSERT_NE(qr, nullptr);
        // The code lies far down the page and the picture holds just what the window shows, so it
        // must be scrolled into view before the grab.
        screen->findChild<QScrollArea *>("invoice-detail-scroll")->ensureWidgetVisible(qr);
        settle();
        EXPECT_EQ(decodeQrCode(screen->grab().toImage()).toStdString(), code.toStdString());
    }

    // The smallest version holds the text: 21 modules for a short one at level L.
    EXPECT_EQ(QrCodeView(QStringLiteral("F;X")).moduleCount(), 21);
    // A text too long for any version leaves the square white.
    QrCodeView tooLong(QString(3000, u'x'));
    // The largest symbol holds 2953 bytes at level L, so 3000 letters do not fit; a count of 0
    // stands for no symbol.
    EXPECT_EQ(tooLong.moduleCount(), 0);
    const QImage blank = tooLong.grab().toImage();
    EXPECT_EQ(blank.size(), QSize(220, 220));
    // Two samples, the centre and a point near the corner, where a drawn code would have to leave
    // its marks or its margin.
    EXPECT_TRUE(blank.pixelColor(110, 110) == Qt::white && blank.pixelColor(5, 5) == Qt::white);
}

TEST_F(InvoiceDetailTest, SavesThePrintoutWholeWhereTheUserChooses)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Json record = Json::parse(confirmedSale);
    // The id is a JSON value because the cases include a number, a string and null. Slashes become
    // underscores while dots stay, and null gives a fixed name.
    struct Case
    {
        Json id;
        QString proposed;
    };
    // The proposed name is a file name, never a path, whatever the server sent as id.
    const Case cases[] = {{42, "facture_42.pdf"},
                          {"../../etc/x", "facture_.._.._etc_x.pdf"},
                          {nullptr, "facture_emcf.pdf"}};
    for (const Case &c : cases) {
        record["id"] = c.id;
        open(record);
        clickNamed(screen, "save-pdf-button");
        auto *dialog = screen->findChild<QFileDialog *>(QStringLiteral("save-pdf-dialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        // The dialog returns a full path, so the part after the last slash is compared; value(0)
        // gives an empty text instead of failing when nothing is selected.
        EXPECT_EQ(dialog->selectedFiles().value(0).section(u'/', -1), c.proposed);
        // Each dialog is dismissed before the next record is opened, so nothing is written in
        // these cases.
        dialog->reject();
        settle();
    }

    const QString path = folder.filePath(QStringLiteral("facture.pdf"));
    clickNamed(screen, "save-pdf-button");
    auto *dialog = screen->findChild<QFileDialog *>(QStringLiteral("save-pdf-dialog"));
    dialog->selectFile(path);
    // Called by name because accept() is protected in QFileDialog.
    QMetaObject::invokeMethod(dialog, "accept"); // as the "Save" button does
    settle();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.read(5) == "%PDF-");
    EXPECT_EQ(root->noticeText(), QStringLiteral("PDF enregistré : ") + path);

    // A place that cannot be written: the reason, and nothing left behind.
    const QString unwritable = folder.filePath(QStringLiteral("absent/facture.pdf"));
    clickNamed(screen, "save-pdf-button");
    dialog = screen->findChild<QFileDialog *>(QStringLiteral("save-pdf-dialog"));
    // The signal is sent directly because the folder "absent" does not exist and the dialog itself
    // could refuse such a path; this way the screen's own error handling is reached.
    emit dialog->fileSelected(unwritable);
    dialog->reject();
    EXPECT_TRUE(root->noticeText().startsWith(QStringLiteral("Enregistrement impossible : ")))
        << root->noticeText().toStdString();
    // Only the file saved earlier is there, so the failed attempt created neither a partial file
    // nor the missing folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("facture.pdf")});
}

// A sale that waits at the authority, as the local server stores it, in the state `status`.
Json pendingSale(const char *status = "awaiting_confirmation")
{
    // The status is pasted into the JSON unescaped, so it must be a plain word. The authority
    // total is 3500 x 20 + 14500 = 84500, without the specific tax of 500; a form that recomputes
    // the sale gets 85000, which lets the tests tell the two totals apart.
    return Json::parse(QByteArray(R"({"id": 56, "type": "FV", "status": ")") + status + R"(",
        "createdAt": "2024-03-05T09:07:44", "companyName": "ACME Bénin SARL",
        "ifu": "3201234567890", "dgiUid": "UID-56", "estimatedTotal": 84500, "dgiTotal": 84500,
        "request": {"type": "FV", "ifu": "3201234567890", "operator": {"name": "Awa Dossou"},
          "items": [{"name": "Ramette papier A4", "price": 3500, "quantity": 20.0, "taxGroup": "B"},
                    {"name": "Cartouche", "code": "CT-1", "price": 14500, "quantity": 1.0,
                     "taxGroup": "A", "taxSpecific": 500}],
          "payment": [], "aib": "A",
          "client": {"name": "Société Kossi", "ifu": "1234567890123", "address": "Cotonou"}},
        "dgiResponses": {"submission": {"tab": 70000}}})");
}

// `record` as the server answers it once settled: confirmed with its security elements, or
// cancelled.
QByteArray settled(Json record, bool confirmed)
{
    // The record was passed by value, so the caller's copy keeps its old status and can still be
    // compared with what the screen holds.
    record["status"] = confirmed ? "confirmed" : "cancelled";
    if (confirmed) {
        record["confirmedAt"] = "2024-03-05T09:09:00";
        // Nothing credited yet, so the whole total of 84500 is left to credit.
        record["creditedTotal"] = 0;
        record["dgiResponses"]["confirmation"] = {{"codeMECeFDGI", "TEST-K7PQ-4M2X-9RZA-LW3D"},
                                                  {"counters", "13/58 FV"},
                                                  {"nim", "SIM4567890"},
                                                  {"dateTime", "2024-03-05T09:09:00"},
                                                  {"qrCode", "F;SIM4567890;TESTK7PQ"}};
    }
    return QByteArray::fromStdString(record.dump());
}

// Adds what is needed to act on an invoice: the buttons on offer, the texts and answers of the
// open dialog, and the error shown. The loopback server answers from a queue, so a reply has to be
// queued before the click that sends the request.
class InvoiceDetailActionsTest : public InvoiceDetailTest
{
protected:
    // The action buttons shown, in order.
    QStringList buttons() const
    {
        // The list is empty both without an action panel and with a panel that offers no button;
        // tests that care about the difference look at the section itself.
        QStringList names;
        if (QWidget *panel = section("invoice-actions"))
            for (ActionButton *button : panel->findChildren<ActionButton *>())
                if (button->isVisibleTo(panel))
                    names << button->objectName();
        return names;
    }
    QStringList dialogTexts() const
    {
        QStringList texts;
        if (QWidget *dialog = openDialog(screen))
            for (QLabel *label : dialog->findChildren<QLabel *>())
                texts << label->text();
        return texts;
    }
    // Answers the open dialog: its cancelling or its confirming button.
    void answerDialog(bool confirm)
    {
        // The dialog may appear a little after the click, hence the wait. A failed ASSERT leaves
        // this function only, and the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return openDialog(screen) != nullptr; }));
        // The buttons are told apart by their order: the first cancels, the second confirms.
        const QList<QPushButton *> answers = openDialog(screen)->findChildren<QPushButton *>();
        ASSERT_EQ(answers.size(), 2);
        (confirm ? answers[1] : answers[0])->click();
        settle();
    }
    QString errorBox() const
    {
        auto *box = screen->findChild<QLabel *>("detail-error-box");
        // A box that is missing or hidden gives an empty text, so an empty result means that the
        // user sees no error.
        return box && box->isVisibleTo(screen) ? box->text() : QString();
    }
};

TEST_F(InvoiceDetailActionsTest, ConfirmingAsksThenSendsTheAuthorityTotalAndShowsTheAnswer)
{
    open(pendingSale());
    EXPECT_EQ(buttons(), (QStringList{"confirm-invoice-button", "cancel-invoice-button"}));
    // Collects every record the screen's state announces, to prove later that one confirmation
    // gives exactly one change.
    std::vector<Json> changes;
    QObject::connect(screen->state(), &InvoiceDetailScreenState::invoiceChanged,
                     [&](const Json &record) { changes.push_back(record); });

    clickNamed(screen, "confirm-invoice-button");
    const QString asked = dialogTexts().join('\n');
    EXPECT_TRUE(asked.contains("Confirmer définitivement ?"));
    EXPECT_TRUE(asked.contains("(environnement : test)"));
    EXPECT_TRUE(asked.contains("Montant DGI : 84 500 FCFA"));
    answerDialog(false);
    EXPECT_TRUE(server.requests().isEmpty()) << "\"Retour\" sends nothing";

    // A held reply leaves the request unanswered until answerHeld(), which makes the state in
    // between observable.
    server.enqueue(Reply::held());
    clickNamed(screen, "confirm-invoice-button");
    answerDialog(true);
    ASSERT_TRUE(server.waitForRequests(1));
    auto *confirm = findNamed<ActionButton>(screen, "confirm-invoice-button");
    EXPECT_EQ(confirm->shownText(), "Confirmation...");
    EXPECT_FALSE(confirm->isEnabled());
    // The other action is blocked too, so a cancellation cannot start while the confirmation is
    // under way.
    EXPECT_FALSE(findNamed(screen, "cancel-invoice-button")->isEnabled());
    EXPECT_EQ(server.requests()[0].target, "/api/v1/invoices/56/confirm");
    // The total sent is the authority's number from the record, not one recomputed from the
    // articles, which would be 85000.
    EXPECT_EQ(Json::parse(server.requests()[0].body.toStdString()), Json({{"total", 84500}}));
    EXPECT_EQ(server.requests()[0].header("Authorization"), QByteArray("Bearer tok"));

    server.answerHeld(Reply::json(200, settled(pendingSale(), true)));
    ASSERT_TRUE(waitUntil([&] { return text("invoice-status-chip") == "Confirmée"; }));
    settle();
    EXPECT_EQ(text("heading-title"), "TEST-K7PQ-4M2X-9RZA-LW3D");
    EXPECT_EQ(rows("security-section").value(1),
              (std::pair<QString, QString>("Compteurs", "13/58 FV")));
    EXPECT_NE(screen->findChild<QrCodeView *>(), nullptr);
    // The same screen is redrawn with the answer: the two pending actions give way to the credit
    // note.
    EXPECT_EQ(buttons(), QStringList{"create-credit-note-button"});
    EXPECT_EQ(text("credit-remaining"), "Reste à créditer : 84 500 FCFA");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(jsonMember(changes[0], "status"), "confirmed");
    // The screen keeps the very record it announced, so listeners and the page agree.
    EXPECT_EQ(screen->invoice(), changes[0]);
}

TEST_F(InvoiceDetailActionsTest, EachStateOffersItsActionAndShowsTheSettledRecord)
{
    const struct
    {
        const char *status;
        const char *button;
        bool asks;
        const char *target;
        // Also tells which call is expected: a confirmation carries the total in its body, a
        // cancellation an empty object.
        bool confirms; // the answer: confirmed, or cancelled
    } cases[] = {
        {"awaiting_confirmation", "cancel-invoice-button", true, "/api/v1/invoices/56/cancel",
         false},
        {"total_mismatch", "cancel-invoice-button", true, "/api/v1/invoices/56/cancel", false},
        // An outcome in doubt is asked again, without asking the user: the server settles it.
        {"confirming", "verify-confirmation-button", false, "/api/v1/invoices/56/confirm", true},
        {"confirmation_uncertain", "verify-confirmation-button", false,
         "/api/v1/invoices/56/confirm", true},
        {"cancellation_uncertain", "verify-cancellation-button", false,
         "/api/v1/invoices/56/cancel", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        open(pendingSale(c.status));
        // The button under test is the last one offered; in the first state the confirm button
        // stands before it.
        ASSERT_EQ(buttons().back(), c.button);
        server.enqueue(Reply::json(200, settled(pendingSale(c.status), c.confirms)));
        // The server lives for the whole test and its list of requests keeps growing, so each case
        // counts from where the previous one ended.
        const qsizetype sent = server.requests().size();
        clickNamed(screen, c.button);
        if (c.asks) {
            EXPECT_TRUE(dialogTexts().contains("Annuler la demande ?"));
            answerDialog(true);
        }
        ASSERT_TRUE(waitUntil([&] { return !screen->state()->running(); }));
        settle();
        // Exactly one more request: neither a repeated confirmation nor an extra query to read the
        // result.
        ASSERT_EQ(server.requests().size(), sent + 1);
        EXPECT_EQ(server.requests().last().target, c.target);
        EXPECT_EQ(server.requests().last().body,
                  c.confirms ? QByteArray(R"({"total":84500})") : QByteArray("{}"));
        EXPECT_EQ(text("invoice-status-chip"), c.confirms ? "Confirmée" : "Annulée");
        EXPECT_EQ(errorBox(), QString());
    }

    // Nothing to do with a cancelled invoice, nor with one whose authority total is unknown.
    open(R"({"id": 3, "type": "FV", "status": "cancelled", "dgiTotal": 100})");
    EXPECT_EQ(section("invoice-actions"), nullptr);
    open(R"({"id": 3, "type": "FV", "status": "awaiting_confirmation", "dgiTotal": null})");
    // Confirming needs a total to send, so with a null one only the cancellation is offered; the
    // panel itself remains.
    EXPECT_EQ(buttons(), QStringList{"cancel-invoice-button"});
}

TEST_F(InvoiceDetailActionsTest, AFailureShowsWhyAndLeavesTheRecordAsItWas)
{
    const struct
    {
        // The first two cases are answers with an error text from the server, shown as it is. The
        // third has no answer at all, so the screen writes its own introduction followed by a
        // network message.
        const char *name;
        Reply reply;
        QString error;
    } cases[] = {
        {"refused", Reply::json(503, R"({"error": "Accès à la DGI non configuré."})"),
         "Accès à la DGI non configuré."},
        {"uncertain", Reply::json(504, R"({"error": "La DGI n'a pas répondu à temps."})"),
         "La DGI n'a pas répondu à temps."},
        {"no answer", Reply::dropped(), "Erreur lors de la confirmation: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        open(pendingSale());
        // Qt retries a request once on a connection closed under it.
        for (int i = 0; i < (c.reply.dropConnection ? 3 : 1); ++i)
            server.enqueue(c.reply);
        clickNamed(screen, "confirm-invoice-button");
        answerDialog(true);
        ASSERT_TRUE(waitUntil([&] { return !screen->state()->running(); }));
        settle();
        // Only the beginning is compared because the network message that follows the introduction
        // is not fixed.
        EXPECT_TRUE(errorBox().startsWith(c.error)) << errorBox().toStdString();
        // Even the reply named uncertain leaves the stored record alone: its status changes only
        // with a record the server returns.
        EXPECT_EQ(screen->invoice(), pendingSale());
        EXPECT_EQ(text("invoice-status-chip"), "En attente de confirmation");
        EXPECT_EQ(buttons(), (QStringList{"confirm-invoice-button", "cancel-invoice-button"}));
        // The button is usable again, so the user can simply try once more.
        EXPECT_TRUE(findNamed(screen, "confirm-invoice-button")->isEnabled());
        // The dropped case queues more replies than it may use; a leftover would answer a request
        // of a later case.
        server.clearReplies();
    }
}

TEST_F(InvoiceDetailActionsTest, ACreditNoteStartsFromTheSaleItCorrects)
{
    // The type of the sale decides that of the note: FV leads to FA, and EV to EA.
    for (const char *type : {"FV", "EV"}) {
        SCOPED_TRACE(type);
        Json sale = Json::parse(settled(pendingSale(), true).toStdString());
        sale["type"] = type;
        // 84500 - 80500 leaves the 4 000 shown below.
        sale["creditedTotal"] = 80500;
        open(sale);
        EXPECT_EQ(text("credit-remaining"), "Reste à créditer : 4 000 FCFA");
        clickNamed(screen, "create-credit-note-button");
        auto *form = qobject_cast<InvoiceFormScreen *>(root->top());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->findChild<TitleBar *>()->title(),
                  QByteArray(type) == "FV" ? "Facture d'Avoir (FA)" : "Avoir Exportation (EA)");
        // Takes the widget to search in, because every article card has fields with the same names
        // and a search of the whole form would find those of the first card.
        const auto field = [&](QWidget *in, const char *name) {
            return findNamed<QLineEdit>(in, QString::fromLatin1(name))->text();
        };
        // The reference is the security code of the sale, not its internal number 56.
        EXPECT_EQ(field(form, "reference-field"), "TEST-K7PQ-4M2X-9RZA-LW3D");
        EXPECT_EQ(field(form, "seller-ifu-field"), "3201234567890");
        // The operator is the signed-in user, not Awa Dossou, who made the sale.
        EXPECT_EQ(field(form, "operator-name-field"), "Koffi Mensah") << "who credits it";
        EXPECT_EQ(field(form, "client-name-field"), "Société Kossi");
        EXPECT_EQ(field(form, "client-ifu-field"), "1234567890123");
        EXPECT_EQ(field(form, "client-address-field"), "Cotonou");
        // The sale's AIB group "A" must select the entry at index 1.
        EXPECT_EQ(findNamed<QComboBox>(form, "aib-group-field")->currentIndex(), 1);
        // The cards are numbered from 0, so this is the second article, chosen because it has the
        // optional code and specific tax.
        QWidget *second = form->findChild<QWidget *>(QStringLiteral("item-card-1"));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(field(second, "item-name-field"), "Cartouche");
        EXPECT_EQ(field(second, "item-price-field"), "14500");
        EXPECT_EQ(field(second, "item-quantity-field"), "1.0");
        EXPECT_EQ(field(second, "item-tax-specific-field"), "500");
        EXPECT_EQ(field(second, "item-code-field"), "CT-1");
        EXPECT_EQ(form->findChild<QWidget *>(QStringLiteral("item-card-2")), nullptr);
        // The form starts with the complete sale, 70000 + 14500 + 500 = 85000, even though only 4
        // 000 is left to credit.
        EXPECT_EQ(findNamed<QLabel>(form, "total-amount")->text(), "85 000 FCFA");
    }

    // Nothing left to credit: no button; a credit note is not credited itself.
    Json credited = Json::parse(settled(pendingSale(), true).toStdString());
    credited["creditedTotal"] = 84500;
    open(credited);
    EXPECT_EQ(text("credit-remaining"), "Reste à créditer : 0 FCFA");
    // The panel is still there with the remaining amount but has no button; for the credit note
    // below the panel is absent altogether.
    EXPECT_EQ(buttons(), QStringList());
    credited["type"] = "FA";
    open(credited);
    EXPECT_EQ(section("invoice-actions"), nullptr);
}

TEST_F(InvoiceDetailActionsTest, ClosingTheDetailWithAConfirmationInFlightChangesNothing)
{
    open(pendingSale());
    // The answer is held back so that the screen can be closed while its request is still open.
    server.enqueue(Reply::held());
    clickNamed(screen, "confirm-invoice-button");
    answerDialog(true);
    ASSERT_TRUE(server.waitForRequests(1));
    clickNamed(screen, "back-button");
    settle();
    // The screen must really be destroyed by now, or the late answer would not test anything.
    EXPECT_TRUE(screen.isNull());
    server.answerHeld(Reply::json(200, settled(pendingSale(), true)));
    // Waits for the connection to end, so that the late answer has had its chance to do harm
    // before the last check.
    EXPECT_TRUE(waitUntil([&] { return server.closedConnectionCount() >= 1; }));
    settle();
    // Only the blank screen from open() is left: the late answer brought nothing back.
    EXPECT_EQ(root->depth(), 1);
}

} // namespace
