// The invoice detail drawn from records: every section and its fall-backs, the widths that
// follow the window, and the QR code read back by an independent decoder (zbarimg).

#include "screens/invoice_detail/invoice_detail_screen.h"
#include "ui/navigator.h"
#include "ui/qr_code_view.h"
#include "ui/title_bar.h"
#include "widget_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using Rows = QList<std::pair<QString, QString>>;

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

class InvoiceDetailTest : public ::testing::Test
{
public:
    InvoiceDetailScreen *open(const Json &record, int width = 1280)
    {
        root = std::make_unique<Navigator>();
        root->resize(width, 720);
        root->push(new Screen);
        screen = new InvoiceDetailScreen(record);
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
        root.reset();
        settle();
    }

    QWidget *section(const char *name) const
    {
        return screen->findChild<QWidget *>(QString::fromLatin1(name));
    }
    // The label and value of each row of a section, in order.
    Rows rows(const char *sectionName) const
    {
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
        return label ? label->text() : QStringLiteral("<none>");
    }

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

    EXPECT_EQ(text("heading-company"), "ACME Bénin SARL");
    EXPECT_EQ(text("heading-seller"), "IFU vendeur : 3201234567890  ·  Opérateur : Awa Dossou");
    EXPECT_EQ(text("heading-title"), "TEST-ABCD-EFGH-IJKL-MNOP");
    EXPECT_EQ(text("heading-reference"), "Référence interne #42 · 05/03/2024 09:07");
    EXPECT_EQ(text("invoice-status-chip"), "Confirmée");

    EXPECT_EQ(
        rows("seller-section"),
        (Rows{{"Nom", "ACME Bénin SARL"}, {"IFU", "3201234567890"}, {"Opérateur", "Awa Dossou"}}));
    EXPECT_EQ(rows("buyer-section"),
              (Rows{{"Nom", "Société Béninoise d'Électricité"},
                    {"IFU", "3202300012345"},
                    {"Adresse", "Cotonou"},
                    {"Contact", "—"}}));
    EXPECT_EQ(rows("invoice-info-section"),
              (Rows{{"Type", "FV"},
                    {"État", "Confirmée"},
                    {"Date", "05/03/2024 09:07"},
                    {"UID de la demande DGI", "UID-123"},
                    {"Date de confirmation", "05/03/2024 09:09"}}));

    auto *table = screen->findChild<QTableWidget *>("items-table");
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 2);
    QStringList headings;
    for (int column = 0; column < 5; ++column)
        headings << table->horizontalHeaderItem(column)->text();
    EXPECT_EQ(headings,
              (QStringList{"Article", "Prix unitaire", "Quantité", "Taxe", "Montant TTC"}));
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

    EXPECT_EQ(rows("tax-section"),
              (Rows{{"Groupe B", "12 000 FCFA"},
                    {"Groupe A", "200 FCFA"},
                    {"Taxes spécifiques", "50 FCFA"},
                    {"AIB", "0 FCFA"}}));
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
    EXPECT_EQ(rows("invoice-info-section"),
              (Rows{{"Type", "—"}, {"État", "État inconnu"}, {"Date", "Date inconnue"}}));
    EXPECT_EQ(text("no-items"), "Aucun article enregistré.");
    EXPECT_EQ(text("no-tax-breakdown"), "Aucune ventilation fiscale disponible.");
    EXPECT_TRUE(rows("tax-section").isEmpty());
    EXPECT_EQ(text("no-payments"), "Aucun moyen de paiement renseigné.");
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
        std::function<void(InvoiceDetailTest &)> check;
    } cases[] = {
        {"unconfirmed sale", R"({"type": "FV", "status": "awaiting_confirmation", "dgiUid": null,
            "confirmedAt": null, "dgiTotal": null, "estimatedTotal": 1234567})",
         [](InvoiceDetailTest &t) {
             EXPECT_EQ(t.text("heading-title"), "Facture FV");
             EXPECT_EQ(t.rows("invoice-info-section").size(), 3);
             EXPECT_NE(t.text("security-waiting"), "<none>");
             EXPECT_EQ(t.screen->findChild<QrCodeView *>(), nullptr);
             EXPECT_EQ(t.text("total-label"), "TOTAL TTC · ESTIMATION");
             EXPECT_EQ(t.text("total-amount"), "1 234 567 FCFA");
         }},
        {"confirmation with only a QR code", R"({"type": "FV", "confirmedAt": "2024-03-05T09:09:00",
            "dgiResponses": {"confirmation": {"qrCode": "F;X"}}})",
         [](InvoiceDetailTest &t) {
             EXPECT_EQ(t.text("heading-title"), "Facture FV");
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
             EXPECT_EQ(t.rows("security-section").last(),
                       (std::pair<QString, QString>("Heure de confirmation", "Date inconnue")));
             EXPECT_EQ(t.screen->findChild<QrCodeView *>(), nullptr)
                 << "an empty QR text draws nothing";
             EXPECT_EQ(t.text("heading-title"), "C");
         }},
        {"status outside the detail table",
         R"({"status": "confirming", "dgiTotal": "1000", "estimatedTotal": 900})",
         [](InvoiceDetailTest &t) {
             EXPECT_EQ(t.text("invoice-status-chip"), "confirming");
             EXPECT_EQ(t.rows("invoice-info-section")[1].second, "confirming");
             EXPECT_EQ(t.text("total-label"), "TOTAL TTC · DGI");
             EXPECT_EQ(t.text("total-amount"), "0 FCFA");
         }},
        {"AIB without groups", R"({"request": {"items": [{"name": "x", "price": 5, "quantity": 1}]},
            "dgiResponses": {"submission": {"aib": 12000}}})",
         [](InvoiceDetailTest &t) {
             EXPECT_EQ(t.text("no-tax-breakdown"), "Aucune ventilation fiscale disponible.");
             EXPECT_EQ(t.rows("tax-section"), (Rows{{"AIB", "12 000 FCFA"}}));
         }},
        {"authority's amount for group A only", R"({"request": {"items": [
            {"name": "a", "price": 10000, "quantity": 1, "taxGroup": "A"},
            {"name": "b", "price": 300, "quantity": 1.5, "taxGroup": "B", "taxSpecific": 0},
            {"name": "g", "price": 70, "quantity": 1, "taxGroup": "G"}]},
            "dgiResponses": {"submission": {"taa": 11800, "tag": 1}}})",
         [](InvoiceDetailTest &t) {
             EXPECT_EQ(t.rows("tax-section"),
                       (Rows{{"Groupe A", "11 800 FCFA"},
                             {"Groupe B", "450 FCFA"},
                             {"Groupe G", "70 FCFA"}}));
         }},
        {"empty article code",
         R"({"request": {"items": [{"name": "Riz", "code": "", "price": 1, "quantity": 1}]}})",
         [](InvoiceDetailTest &t) {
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
        if (!c.partiesSideBySide)
            EXPECT_EQ(buyer->y(), seller->geometry().bottom() + 1 + 12);

        QWidget *company = screen->findChild<QWidget *>("heading-company")->parentWidget();
        QWidget *title = screen->findChild<QWidget *>("heading-title")->parentWidget();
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
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("screen.png"));
    if (!image.save(file))
        return QStringLiteral("<not saved>");
    QProcess zbar;
    zbar.start(
        QStringLiteral("zbarimg"),
        {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), file});
    if (!zbar.waitForFinished(30000))
        return QStringLiteral("<zbarimg did not finish: %1>").arg(zbar.errorString());
    if (zbar.exitCode() != 0)
        return QStringLiteral("<zbarimg found nothing: %1>").arg(zbar.exitCode());
    QByteArray out = zbar.readAllStandardOutput();
    if (out.endsWith('\n'))
        out.chop(1);
    return QString::fromUtf8(out);
}

TEST_F(InvoiceDetailTest, TheQrCodeOnScreenReadsBackExactly)
{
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
        screen->findChild<QScrollArea *>("invoice-detail-scroll")->ensureWidgetVisible(qr);
        settle();
        EXPECT_EQ(decodeQrCode(screen->grab().toImage()).toStdString(), code.toStdString());
    }

    // The smallest version holds the text: 21 modules for a short one at level L.
    EXPECT_EQ(QrCodeView(QStringLiteral("F;X")).moduleCount(), 21);
    // A text too long for any version leaves the square white.
    QrCodeView tooLong(QString(3000, u'x'));
    EXPECT_EQ(tooLong.moduleCount(), 0);
    const QImage blank = tooLong.grab().toImage();
    EXPECT_EQ(blank.size(), QSize(220, 220));
    EXPECT_TRUE(blank.pixelColor(110, 110) == Qt::white && blank.pixelColor(5, 5) == Qt::white);
}

TEST_F(InvoiceDetailTest, SavesThePrintoutWholeWhereTheUserChooses)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Json record = Json::parse(confirmedSale);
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
        EXPECT_EQ(dialog->selectedFiles().value(0).section(u'/', -1), c.proposed);
        dialog->reject();
        settle();
    }

    const QString path = folder.filePath(QStringLiteral("facture.pdf"));
    clickNamed(screen, "save-pdf-button");
    auto *dialog = screen->findChild<QFileDialog *>(QStringLiteral("save-pdf-dialog"));
    dialog->selectFile(path);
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
    emit dialog->fileSelected(unwritable);
    dialog->reject();
    EXPECT_TRUE(root->noticeText().startsWith(QStringLiteral("Enregistrement impossible : ")))
        << root->noticeText().toStdString();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("facture.pdf")});
}

} // namespace
