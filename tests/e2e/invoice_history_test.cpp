// The invoice history and detail against a real local server: invoices confirmed, cancelled
// and left pending through the server's API appear under the right chips, page by page, and
// open in full with a QR code that reads back; a confirmed one is printed through the system's
// print dialog to a CUPS scheduler of the test's own.

#include "api/invoice_service.h"
#include "await_task.h"
#include "local_server.h"
#include "pdf_tools.h"
#include "plugin_registry.h"
#include "printing_plugin.h"
#include "private_cups.h"
#include "screens/home/invoice_type_selection_screen.h"
#include "screens/invoice_detail/invoice_detail_screen.h"
#include "screens/invoice_history/invoice_history_screen.h"
#include "screens/invoice_history/invoice_history_screen_state.h"
#include "screens/invoice_history/invoice_list_model.h"
#include "screens/invoice_history/invoice_list_view.h"
#include "ui/navigator.h"
#include "ui/qr_code_view.h"
#include "widget_helpers.h"

#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Invoices are first created through the service, then read back through the screens, so what is
// shown can be compared with the server's own answers. The fixture holds the service and the
// window; the window is built only when the history is opened, after the invoices exist. One test
// follows paging, filters and the detail, and reads the QR code from a picture of the screen. The
// other prints from the detail to a private queue and examines the PDF received there. Much of the
// checking relies on the newest invoice being card 0.
constexpr int bound = 15000;

// Gives only the fields needed by every article; a test adds others, such as a code, to the
// returned object. The quantity is a double so that 1.5 can be sold.
Json article(const char *name, qint64 price, double quantity, const char *group)
{
    return Json{{"name", name}, {"price", price}, {"quantity", quantity}, {"taxGroup", group}};
}

class InvoiceHistoryFlow : public SignedInFlow
{
protected:
    void SetUp() override
    {
        SignedInFlow::SetUp();
        if (HasFatalFailure())
            return;
        // Made after the failure check, because the session is only usable once the base set-up
        // has succeeded.
        service = std::make_unique<InvoiceService>(server.baseUrl(), session.token);
    }

    void TearDown() override
    {
        root.reset();
        service.reset();
        settle();
    }

    // Submits a sale for the authority's figures; gives the server's answer.
    Json submit(Json items, Json payment = Json::array(), std::optional<Json> client = std::nullopt)
    {
        // A new idempotency key for each call keeps identical sales apart, which the 18 equal ones
        // below depend on.
        return awaitTask(service->prepareLiveConfirm(
            std::nullopt, std::move(client), service->generateIdempotencyKey(),
            QStringLiteral("3201234567890"), QStringLiteral("FV"), std::move(items),
            QStringLiteral("Opératrice Démo"), std::move(payment), std::nullopt));
    }

    // Opens the history from the home screen, then its newest invoice with the keyboard.
    InvoiceDetailScreen *openNewestInvoice()
    {
        InvoiceHistoryScreen *history = openHistoryFromHome();
        if (!history)
            return nullptr;
        // Return acts on the focused list's current card, so focus and index are both set before
        // the key is sent.
        InvoiceListView *list = history->listView();
        list->setFocus();
        list->setCurrentIndex(history->listModel()->cardIndex(0));
        QTest::keyClick(list, Qt::Key_Return);
        return qobject_cast<InvoiceDetailScreen *>(root->top());
    }

    // Builds a new window each time, so call it after the invoices are submitted. Fatal assertions
    // need a void function, so a wrong screen is reported with EXPECT and returned as null for the
    // caller to check.
    InvoiceHistoryScreen *openHistoryFromHome()
    {
        root = homeWindow(session);
        clickNamed(root->top(), "invoice-history-button");
        auto *history = qobject_cast<InvoiceHistoryScreen *>(root->top());
        EXPECT_NE(history, nullptr);
        if (history) {
            EXPECT_TRUE(waitUntil([&] { return !history->state()->loading(); }, bound));
        }
        return history;
    }

    // Goes through cardIndex for each card, so the result does not depend on card numbers and
    // model rows being the same.
    static QStringList titles(InvoiceHistoryScreen *history)
    {
        QStringList list;
        for (int i = 0; i < history->listModel()->cardCount(); ++i)
            list << history->listModel()->cardIndex(i).data().toString();
        return list;
    }

    // Waits for the filtered list and refuses an error, so the titles read afterwards belong to
    // the chosen status.
    static void choose(InvoiceHistoryScreen *history, const char *chip)
    {
        history->findChild<QPushButton *>(QStringLiteral("status-chip-") + QLatin1String(chip))
            ->click();
        ASSERT_TRUE(waitUntil([&] { return !history->state()->loading(); }, bound));
        ASSERT_FALSE(history->state()->errorMessage())
            << history->state()->errorMessage()->toStdString();
    }

    std::unique_ptr<InvoiceService> service;
    std::unique_ptr<Navigator> root;
};

TEST_F(InvoiceHistoryFlow, ConfirmedCancelledAndPendingInvoicesAreListedFilteredAndOpenInFull)
{
    // 18 pending sales, one cancelled, then two confirmed: 21 invoices, two pages.
    for (int i = 0; i < 18; ++i)
        ASSERT_EQ(submit(Json::array({article("Stylo", 500, 2, "B")}))["status"],
                  "awaiting_confirmation");
    // Submitted after the pending sales and before the confirmed ones, which puts it at card 2
    // when the newest come first.
    const Json cancelled = submit(Json::array({article("Cahier", 1200, 3, "A")}));
    ASSERT_EQ(
        awaitTask(service->cancelPending(QString::fromStdString(cancelled["invoiceId"])))["status"],
        "cancelled");
    Json items = Json::array(
        {article("Ciment CPJ 35", 5200, 10, "B"), article("Transport", 15000, 1.5, "A")});
    items[0]["code"] = "CIM-35";
    // Counted once and not per unit: 5200 × 10 = 52 000, 15000 × 1.5 = 22 500, and 500 more make
    // 75 000, the amount paid. Multiplied by 1.5 it would give 75 250.
    items[1]["taxSpecific"] = 500;
    const Json payment = Json::array({{{"name", "ESPECES"}, {"amount", 75000}}});
    const Json client = {{"name", "Société Béninoise d'Électricité"}, {"ifu", "3202300012345"}};
    QString confirmedIds[2];
    // Overwritten on each turn, so after the loop it holds the answer for confirmedIds[1], the
    // newest invoice and the one opened below.
    Json confirmation;
    for (QString &id : confirmedIds) {
        const Json submitted = submit(items, payment, client);
        ASSERT_EQ(submitted["status"], "awaiting_confirmation") << submitted.dump();
        id = QString::fromStdString(submitted["invoiceId"]);
        confirmation = awaitTask(service->confirmLive(id, submitted["dgiTotal"].get<qint64>()));
        ASSERT_EQ(confirmation["status"], "confirmed") << confirmation.dump();
    }

    InvoiceHistoryScreen *history = openHistoryFromHome();
    ASSERT_NE(history, nullptr);
    ASSERT_FALSE(history->state()->errorMessage())
        << history->state()->errorMessage()->toStdString();
    // The label gives the server's total of 21 while only the first page of 20 is loaded.
    EXPECT_EQ(history->findChild<QLabel *>(QStringLiteral("invoice-count"))->text(),
              "21 facture(s)");
    InvoiceListModel *model = history->listModel();
    ASSERT_EQ(model->cardCount(), 20);
    // Newest first: the two confirmed, the cancelled one, then the pending ones.
    EXPECT_EQ(model->card(model->cardIndex(0).row()).title, "FV · #" + confirmedIds[1]);
    const auto subtitleOf = [&](int i) { return model->card(model->cardIndex(i).row()).subtitle; };
    EXPECT_TRUE(subtitleOf(0).endsWith(" · Confirmée")) << subtitleOf(0).toStdString();
    EXPECT_TRUE(subtitleOf(2).endsWith(" · Annulée"));
    // Cards 0 and 1 are confirmed and 2 is cancelled, so 3 is the first pending sale.
    EXPECT_TRUE(subtitleOf(3).endsWith(" · En attente de confirmation"));
    EXPECT_FALSE(subtitleOf(0).startsWith("Date inconnue"));
    EXPECT_TRUE(model->card(model->cardIndex(0).row()).uid.startsWith("UID : "));
    EXPECT_EQ(model->card(model->cardIndex(0).row()).amount, "75 000 FCFA");

    auto *more = history->findChild<QPushButton *>(QStringLiteral("load-more-button"));
    ASSERT_TRUE(more->isVisibleTo(history));
    more->click();
    // Further pages have their own flag, loadingMore; waiting for the count as well makes sure the
    // last card has been added.
    ASSERT_TRUE(waitUntil(
        [&] { return model->cardCount() == 21 && !history->state()->loadingMore(); }, bound));
    // With 21 of 21 loaded there is no further page, so the button must go.
    EXPECT_FALSE(more->isVisibleTo(history));

    choose(history, "confirmed");
    EXPECT_EQ(titles(history),
              (QStringList{"FV · #" + confirmedIds[1], "FV · #" + confirmedIds[0]}));
    EXPECT_EQ(history->findChild<QLabel *>(QStringLiteral("invoice-count"))->text(),
              "2 facture(s)");
    choose(history, "cancelled");
    EXPECT_EQ(titles(history),
              QStringList{"FV · #" + QString::fromStdString(cancelled["invoiceId"])});
    // Back to the confirmed ones, so that card 0 is the invoice whose answer was kept.
    choose(history, "confirmed");

    // The newest confirmed invoice, opened with the keyboard.
    InvoiceListView *list = history->listView();
    list->setFocus();
    list->setCurrentIndex(model->cardIndex(0));
    QTest::keyClick(list, Qt::Key_Return);
    auto *detail = qobject_cast<InvoiceDetailScreen *>(root->top());
    ASSERT_NE(detail, nullptr);
    const auto text = [&](const char *name) {
        return detail->findChild<QLabel *>(QString::fromLatin1(name))->text();
    };
    EXPECT_EQ(text("heading-title"), QString::fromStdString(confirmation["codeMECeFDGI"]));
    EXPECT_EQ(text("heading-company"), "Entreprise Démo");
    EXPECT_EQ(text("invoice-status-chip"), "Confirmée");
    EXPECT_EQ(text("total-label"), "TOTAL TTC · DGI");
    EXPECT_EQ(text("total-amount"), "75 000 FCFA");
    // The values share one object name, so all are gathered and each expected text is looked for
    // among them, whatever its place.
    QStringList values;
    for (QLabel *value : detail->findChildren<QLabel *>(QStringLiteral("row-value")))
        values << value->text();
    for (const QString &expected :
         {QStringLiteral("Société Béninoise d'Électricité"), QStringLiteral("Opératrice Démo"),
          QStringLiteral("52 000 FCFA"), QStringLiteral("22 500 FCFA"), QStringLiteral("500 FCFA"),
          QStringLiteral("75 000 FCFA"), QString::fromStdString(confirmation["counter"]),
          QString::fromStdString(confirmation["nim"])})
        EXPECT_TRUE(values.contains(expected))
            << expected.toStdString() << " in " << values.join(" | ").toStdString();

    // The QR code on screen reads back as the authority's text.
    const QString qrText = QString::fromStdString(confirmation["qrCode"]);
    auto *qr = detail->findChild<QrCodeView *>();
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->text(), qrText);
    // The picture taken below holds only what the scroll area shows, so the code is scrolled into
    // view and the events are let through first.
    detail->findChild<QScrollArea *>()->ensureWidgetVisible(qr);
    settle();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("detail.png"));
    ASSERT_TRUE(detail->grab().save(file));
    QProcess zbar;
    // The zbarimg program must be installed. Its raw output is the decoded text without a type
    // prefix; the line end it adds is trimmed before comparing.
    zbar.start(
        QStringLiteral("zbarimg"),
        {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), file});
    // Also false when the program cannot be started, in which case the error text says why.
    ASSERT_TRUE(zbar.waitForFinished(30000)) << zbar.errorString().toStdString();
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), qrText);

    clickNamed(detail, "back-button");
    settle();
    EXPECT_EQ(root->top(), history);
    // Coming back must keep the confirmed filter, so there are 2 cards and not a fresh page of 20.
    EXPECT_EQ(model->cardCount(), 2);
}

TEST_F(InvoiceHistoryFlow, AConfirmedInvoiceIsPrintedFromItsDetailThroughThePrintDialog)
{
    // Started before the print dialog is opened, so that its queue is there to be selected.
    PrivateCups cups;
    ASSERT_TRUE(cups.failure().isEmpty()) << cups.failure().toStdString();
    // The plugin as the host registers it, with the system's print dialog.
    FiscadeskPluginRegistrar *registrar = fiscadesk_plugin_registrar(FISCADESK_PRINTING_PLUGIN);
    fiscadesk_printing_register(registrar);

    const Json submitted = submit(Json::array({article("Ciment CPJ 35", 5200, 10, "B")}),
                                  Json::array({{{"name", "ESPECES"}, {"amount", 52000}}}),
                                  Json{{"name", "Koffi Mensah"}});
    ASSERT_EQ(submitted["status"], "awaiting_confirmation") << submitted.dump();
    const QString id = QString::fromStdString(submitted["invoiceId"]);
    const Json confirmation =
        awaitTask(service->confirmLive(id, submitted["dgiTotal"].get<qint64>()));
    ASSERT_EQ(confirmation["status"], "confirmed") << confirmation.dump();

    // Only one invoice has been submitted in this test, so the newest is the one just confirmed.
    InvoiceDetailScreen *detail = openNewestInvoice();
    ASSERT_NE(detail, nullptr);
    clickNamed(detail, "print-button");
    QPrintDialog *dialog = nullptr;
    // The dialog is looked up again on each try and kept in the outer variable once it is visible.
    ASSERT_TRUE(waitUntil([&] {
        dialog = detail->findChild<QPrintDialog *>();
        return dialog && dialog->isVisible();
    }));
    // Checked before accepting, so that the document goes to the test's queue and not to another
    // printer.
    EXPECT_EQ(dialog->printer()->printerName(), QString::fromLatin1(PrivateCups::queue));
    QMetaObject::invokeMethod(dialog, "accept"); // as its "Print" button does
    // Accepting the dialog does not mean that the job has arrived, so the scheduler is polled
    // until it has one.
    ASSERT_TRUE(waitUntil([&] { return !cups.receivedJobs().isEmpty(); }, bound));
    settle();
    EXPECT_TRUE(root->noticeText().isEmpty()) << root->noticeText().toStdString();

    // Copied out, because the list returned by receivedJobs() is gone at the end of this
    // statement.
    const PrivateCups::Job job = cups.receivedJobs().constFirst();
    EXPECT_EQ(job.name, "facture_" + id + ".pdf");
    QTemporaryDir folder;
    QFile printed(folder.filePath(QStringLiteral("printed.pdf")));
    // The PDF helpers take a file name, so the bytes received are written out; closing the file
    // afterwards flushes them before it is read.
    ASSERT_TRUE(printed.open(QIODevice::WriteOnly) && printed.write(job.document) > 0);
    printed.close();
    const QString code = QString::fromStdString(confirmation["codeMECeFDGI"]);
    QString missing;
    // As printed: the total box stands beside the tax breakdown, level with its first line.
    const QStringList expected{"Entreprise Démo",
                               code,
                               "Référence interne #" + id,
                               "VENDEUR",
                               "CLIENT",
                               "Koffi Mensah",
                               "Ciment CPJ 35",
                               "52 000 FCFA",
                               "Groupe B : 52 000 FCFA",
                               "TOTAL TTC",
                               "ESPECES : 52 000 FCFA",
                               "Code MECeF/DGI : " + code,
                               "NIM : " + QString::fromStdString(confirmation["nim"])};
    EXPECT_TRUE(containsInOrder(pdfText(printed.fileName()), expected, &missing))
        << missing.toStdString();
    // An exact comparison, line end included, so a second code or any stray output would fail as
    // well.
    EXPECT_EQ(pdfQrCodes(printed.fileName()),
              QByteArray::fromStdString(confirmation["qrCode"].get<std::string>()) + '\n');

    registrar->publish(registrar, nullptr);
}

} // namespace
