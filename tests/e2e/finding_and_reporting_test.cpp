// Finding and reporting against a real local server, as the accountant goes through it at the
// end of the month: the history, opened from the home screen, offers the search and the period
// because the server says it has them; a buyer's name typed without its accents finds that
// buyer's invoice; the month's summary adds up the confirmed sales; the month's export is
// written whole to the file chosen.

#include "api/invoice_service.h"
#include "await_task.h"
#include "local_server.h"
#include "model/amounts.h"
#include "screens/invoice_history/invoice_history_screen.h"
#include "screens/invoice_history/invoice_history_screen_state.h"
#include "screens/invoice_history/invoice_list_model.h"
#include "screens/period_summary/period_summary_screen.h"
#include "screens/period_summary/period_summary_screen_state.h"
#include "ui/navigator.h"
#include "widget_helpers.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Sales are first created and confirmed through the service alone, then one window is taken
// through search, period, summary and export over those same sales. The test makes the window
// itself, after the sales exist, so the first load of the history already counts them. Each step
// waits for the state or the label it changes before the next one starts, because the screens
// share one navigator and the history stays beneath the summary.
constexpr int bound = 15000;

class FindingAndReportingFlow : public SignedInFlow
{
protected:
    // A sale to `buyer` of `price` in group B, confirmed; its record's id.
    QString confirmedSale(const char *buyer, qint64 price)
    {
        // The service lives only for this call, which both submits and confirms; every sale gets
        // its own idempotency key, so two calls stay two invoices.
        InvoiceService service(server.baseUrl(), session.token);
        const Json items = Json::array(
            {{{"name", "Ciment"}, {"price", price}, {"quantity", 1}, {"taxGroup", "B"}}});
        const Json submitted = awaitTask(service.prepareLiveConfirm(
            std::nullopt, Json{{"name", buyer}}, service.generateIdempotencyKey(),
            QStringLiteral("3201234567890"), QStringLiteral("FV"), items,
            QStringLiteral("Opératrice Démo"), Json::array(), std::nullopt));
        EXPECT_EQ(submitted["status"], "awaiting_confirmation") << submitted.dump();
        const QString id = QString::fromStdString(submitted["invoiceId"]);
        // Confirmation sends back the total the server has just answered with, not one worked out
        // from `price`.
        const Json confirmed =
            awaitTask(service.confirmLive(id, submitted["dgiTotal"].get<qint64>()));
        EXPECT_EQ(confirmed["status"], "confirmed") << confirmed.dump();
        return id;
    }

    void TearDown() override
    {
        root.reset();
        settle();
    }

    std::unique_ptr<Navigator> root;
};

TEST_F(FindingAndReportingFlow, TheMonthIsSearchedSummedAndExported)
{
    const QString zoe = confirmedSale("Épicerie Zoé", 11800);
    confirmedSale("Société Kossi", 23600);

    root = homeWindow(session);
    clickNamed(root->top(), "invoice-history-button");
    auto *history = qobject_cast<InvoiceHistoryScreen *>(root->top());
    ASSERT_NE(history, nullptr);
    // Holds when no load is running, so the waits below pair it with the widget or the count they
    // expect.
    const auto loaded = [&] { return !history->state()->loading(); };
    ASSERT_TRUE(waitUntil(
        [&] { return loaded() && findNamed<QLineEdit>(history, "invoice-search-field"); }, bound));
    const auto count = [&] { return findNamed<QLabel>(history, "invoice-count")->text(); };
    EXPECT_EQ(count(), "2 facture(s)");

    typeInto(history, "invoice-search-field", QStringLiteral("epicerie zoe"));
    clickNamed(history, "invoice-search-button");
    ASSERT_TRUE(waitUntil([&] { return loaded() && count() == "1 facture(s)"; }, bound));
    // The typed query has neither accents nor capitals, yet the card must carry the id of the
    // "Épicerie Zoé" sale.
    EXPECT_EQ(history->listModel()->card(0).title, "FV · #" + zoe);

    // The search is emptied first so that the period alone decides what is listed.
    typeInto(history, "invoice-search-field", QString());
    clickNamed(history, "invoice-search-button");
    auto *period = findNamed<QComboBox>(history, "period-choice");
    period->setCurrentIndex(1); // "Ce mois-ci"
    // Setting the index from code does not emit `activated`, which QComboBox keeps for a user's
    // choice, so the test emits it by hand.
    emit period->activated(1);
    ASSERT_TRUE(waitUntil([&] { return loaded() && count() == "2 facture(s)"; }, bound));

    clickNamed(history, "period-summary-button");
    auto *summary = qobject_cast<PeriodSummaryScreen *>(root->top());
    ASSERT_NE(summary, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !summary->state()->loading(); }, bound));
    ASSERT_TRUE(summary->state()->summary().has_value())
        << summary->state()->errorMessage().value_or(QString()).toStdString();
    EXPECT_EQ(summary->state()->summary()->types[0].count, 2);
    EXPECT_EQ(summary->state()->summary()->gross.total, 11800 + 23600);
    // Both articles are in group B, which is entry 1 here, so the same 11800 + 23600 = 35400 is
    // expected as in the gross total.
    EXPECT_EQ(summary->state()->summary()->net.groups[1].amount, 11800 + 23600);
    clickNamed(summary, "back-button");
    settle();

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("mois.csv"));
    clickNamed(history, "export-csv-button");
    auto *dialog = history->findChild<QFileDialog *>(QStringLiteral("export-csv-dialog"));
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(path);
    // QFileDialog's accept() is protected, so it is called by name through the meta-object, which
    // ignores C++ access.
    QMetaObject::invokeMethod(dialog, "accept");
    // The notice must name the chosen path; once it shows, the file can be opened and read.
    ASSERT_TRUE(
        waitUntil([&] { return root->noticeText() == "Export enregistré : " + path; }, bound))
        << root->noticeText().toStdString();
    QFile file(path);
    // Opened without the text flag, since that would turn the CRLF line ends counted below into
    // plain line feeds.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray csv = file.readAll();
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBF")) << "a byte order mark first";
    // Three line ends are expected for two sales, so a file cut short or holding an extra row
    // fails here.
    EXPECT_EQ(csv.count("\r\n"), 3) << csv.toStdString();
    EXPECT_TRUE(csv.contains("\"Épicerie Zoé\"")) << csv.toStdString();
}

} // namespace
