// "Imprimer" on the detail screen, through the printing plugin to a real CUPS scheduler of the
// test's own: the job's name, the PDF received as it was built, the system's print dialog, and
// every failure's notice.

#include "entry.h"
#include "invoice_records.h"
#include "plugin_registry.h"
#include "print/invoice_pdf.h"
#include "print/print_failure.h"
#include "printing_plugin.h"
#include "private_cups.h"
#include "screens/invoice_detail/invoice_detail_screen.h"
#include "ui/navigator.h"
#include "widget_helpers.h"

#include <QPrintDialog>
#include <QPrinter>
#include <gtest/gtest.h>

namespace {

// Why the printout of `record` cannot be built.
QString buildFailure(const Json &record)
{
    // A record that builds gives "(built)", which can match no real notice, so a test counting on
    // a failure says clearly that there was none.
    try {
        buildInvoicePdf(record);
    } catch (const PrintFailure &failure) {
        return failure.text();
    }
    return QStringLiteral("(built)");
}

void registerPrinting(QObject *service)
{
    FiscadeskPluginRegistrar *registrar = fiscadesk_plugin_registrar(FISCADESK_PRINTING_PLUGIN);
    // Goes through the same registrar as a real plugin. A null service takes the current one away,
    // which is how tests get back to having no printing service.
    registrar->publish(registrar, service);
}

class PrintingTest : public ::testing::Test
{
protected:
    // A scheduler that did not start ends the test here with its own reason, rather than later
    // with a puzzling notice.
    void SetUp() override { ASSERT_TRUE(cups.failure().isEmpty()) << cups.failure().toStdString(); }

    void TearDown() override
    {
        // The screens go first, while the service they may be using is still registered. Then the
        // service is withdrawn for the next test, and settling handles what both have left
        // pending.
        delete root;
        registerPrinting(nullptr);
        settle();
    }

    // The detail screen of `record` on top of another screen, as the history opens it.
    void open(const Json &record)
    {
        // Null at the first call. Later calls in the same test drop the previous navigator with
        // its screens, so `screen` must be read again after each.
        delete root;
        root = new Navigator;
        root->resize(1000, 800);
        // The screen underneath gives pop() something to go back to.
        root->push(new Screen(root));
        screen = new InvoiceDetailScreen(record, Json::object(),
                                         QStringLiteral("http://127.0.0.1:9"), QString(), root);
        root->push(screen);
        root->show();
        settle();
    }

    // A plugin whose chooser picks `printer` at once, as a user would in the dialog, and keeps
    // the job it was shown.
    void usePrinter(const QString &printer)
    {
        // The chooser answers before it returns, without any dialog. It writes to the fixture's
        // members, so the plugin must not be used after the test; TearDown withdraws it.
        registerPrinting(new PrintingPlugin(
            [this, printer](const PrintJob &job, QWidget *, PrinterChosen chosen) {
                shownJobs.append(job.name);
                proposedPaper = job.proposedLayout;
                // An empty name plays the user who cancels: the plugin is given no choice at all.
                if (printer.isEmpty())
                    chosen(std::nullopt);
                else
                    chosen(PrinterChoice{printer, {}, job.proposedLayout, {}});
            }));
    }

    bool waitForJobs(qsizetype count)
    {
        // Satisfied by `count` jobs or more, so a test that cares about the exact number checks it
        // itself.
        return waitUntil([&] { return cups.receivedJobs().size() >= count; }, 15000);
    }

    // A member, so each test has a scheduler and a job list of its own, and stopping it does not
    // affect the others.
    PrivateCups cups;
    Navigator *root = nullptr;
    InvoiceDetailScreen *screen = nullptr;
    QStringList shownJobs;
    QPageLayout proposedPaper;
};

TEST_F(PrintingTest, SendsThePrintoutAsItIsUnderTheInvoicesJobName)
{
    usePrinter(QString::fromLatin1(PrivateCups::queue));
    // Without an id the file name cannot carry the number: "facture_42.pdf" becomes
    // "facture_emcf.pdf".
    Json withoutId = confirmedSale();
    withoutId.erase("id");
    const Json records[] = {confirmedSale(), withoutId};
    for (const Json &record : records) {
        open(record);
        clickNamed(screen, "print-button");
    }
    ASSERT_TRUE(waitForJobs(2));
    settle();

    const QList<PrivateCups::Job> jobs = cups.receivedJobs();
    EXPECT_EQ(jobs[0].name, QStringLiteral("facture_42.pdf"));
    EXPECT_EQ(jobs[1].name, QStringLiteral("facture_emcf.pdf"));
    // The PDF is built a second time and compared byte for byte, so buildInvoicePdf must give the
    // same bytes for the same record, and nothing on the way may convert the document.
    EXPECT_EQ(jobs[0].document, buildInvoicePdf(records[0]));
    EXPECT_EQ(jobs[1].document, buildInvoicePdf(records[1]));
    EXPECT_EQ(shownJobs, (QStringList{"facture_42.pdf", "facture_emcf.pdf"}));
    EXPECT_TRUE(root->noticeText().isEmpty()) << root->noticeText().toStdString();

    // The paper proposed: A4 portrait with margins of 2 cm.
    EXPECT_TRUE(proposedPaper.pageSize().isEquivalentTo(QPageSize(QPageSize::A4)));
    EXPECT_EQ(proposedPaper.orientation(), QPageLayout::Portrait);
    EXPECT_EQ(proposedPaper.margins(QPageLayout::Millimeter).toMargins(), QMargins(20, 20, 20, 20));
}

TEST_F(PrintingTest, TheSystemPrintDialogOffersTheServicesPrintersAndSendsTheJob)
{
    // The plugin as the host registers it, loaded by the first print: the real dialog.
    fiscadesk_defer_plugin(FISCADESK_PRINTING_PLUGIN, FISCADESK_PRINTING_LIBRARY,
                           FISCADESK_PRINTING_REGISTER_SYMBOL);
    open(confirmedSale());

    // Looked up anew each time, since the dialog appears some time after the click and is gone
    // once it is closed; the result is null in between.
    const auto dialog = [&] { return screen->findChild<QPrintDialog *>("print-dialog"); };
    clickNamed(screen, "print-button");
    ASSERT_TRUE(waitUntil([&] { return dialog() && dialog()->isVisible(); }));
    EXPECT_EQ(dialog()->printer()->printerName(), QString::fromLatin1(PrivateCups::queue));
    EXPECT_EQ(dialog()->printer()->docName(), QStringLiteral("facture_42.pdf"));
    QMetaObject::invokeMethod(dialog(), "accept"); // as its "Print" button does
    ASSERT_TRUE(waitForJobs(1));
    EXPECT_EQ(cups.receivedJobs()[0].name, QStringLiteral("facture_42.pdf"));
    EXPECT_EQ(cups.receivedJobs()[0].document, buildInvoicePdf(confirmedSale()));

    // Cancelled: nothing printed, nothing said.
    clickNamed(screen, "print-button");
    ASSERT_TRUE(waitUntil([&] { return dialog() && dialog()->isVisible(); }));
    dialog()->reject();
    settle();
    // A dialog left behind would be found by the next lookup in place of a new one.
    EXPECT_EQ(dialog(), nullptr);
    // The one job is that of the accepted dialog above.
    EXPECT_EQ(cups.receivedJobs().size(), 1);
    EXPECT_TRUE(root->noticeText().isEmpty()) << root->noticeText().toStdString();
}

TEST_F(PrintingTest, AFailureShowsWhyAndPrintsNothing)
{
    Json tooLong = confirmedSale();
    // Makes a printout that cannot be built. The expected notice below takes its reason from
    // buildInvoicePdf itself, so the wording is not repeated here.
    tooLong["dgiResponses"]["confirmation"]["qrCode"] = std::string(3000, 'x');
    struct Case
    {
        const char *what;
        Json record;
        // Run after the screen is opened and just before the click. An empty `notice` means that
        // nothing may be shown.
        std::function<void()> setUp;
        QString notice;
    };
    const QString queue = QString::fromLatin1(PrivateCups::queue);
    // The order matters: the scheduler is stopped by the last case and is not started again, so a
    // case that needs it must come before.
    const Case cases[] = {
        {"no plugin", confirmedSale(), [] { registerPrinting(nullptr); },
         "Impression impossible : aucun service d’impression n’est installé."},
        {"plugin's library missing", confirmedSale(),
         [] {
             // The current service is withdrawn first, so that the click has to try the missing
             // library. The user sees the same notice as without any plugin.
             registerPrinting(nullptr);
             fiscadesk_defer_plugin(FISCADESK_PRINTING_PLUGIN, "/nonexistent/libprinting.so",
                                    FISCADESK_PRINTING_REGISTER_SYMBOL);
         },
         "Impression impossible : aucun service d’impression n’est installé."},
        {"unknown printer", confirmedSale(), [&] { usePrinter("absente"); },
         "Impression impossible : l’imprimante « absente » est introuvable."},
        {"cancelled", confirmedSale(), [&] { usePrinter({}); }, ""},
        {"printout too large", tooLong, [&] { usePrinter(queue); },
         "Impression impossible : " + buildFailure(tooLong)},
        {"service stopped", confirmedSale(),
         [&] {
             cups.stop();
             usePrinter(queue);
         },
         "Impression impossible : le service d’impression (CUPS) ne répond pas."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new navigator for each case, so a notice left by the previous one cannot pass for this
        // one's.
        open(c.record);
        c.setUp();
        clickNamed(screen, "print-button");
        // The absence of a notice cannot be waited for, so pending events are handled instead
        // before looking.
        if (c.notice.isEmpty())
            settle();
        else
            EXPECT_TRUE(waitUntil([&] { return !root->noticeText().isEmpty(); }, 15000));
        EXPECT_EQ(root->noticeText().toStdString(), c.notice.toStdString());
    }
    // Checked once for all the cases: none of them, cancelled or failed, may have sent a job.
    EXPECT_EQ(cups.receivedJobs().size(), 0);
}

TEST_F(PrintingTest, AScreenClosedBeforeTheServiceAnswersShowsNothing)
{
    // With the service stopped the print is bound to fail, so there would be a notice if the
    // screen were still there to show it.
    cups.stop();
    usePrinter(QString::fromLatin1(PrivateCups::queue));
    open(confirmedSale());
    clickNamed(screen, "print-button");
    // Back to the history while the job is on its way.
    const QPointer<InvoiceDetailScreen> closed = screen;
    root->pop();
    settle();
    EXPECT_TRUE(closed.isNull());
    // Waits a whole second for a notice that must not come, to catch an answer that arrives after
    // the screen has closed.
    EXPECT_FALSE(waitUntil([&] { return !root->noticeText().isEmpty(); }, 1000));
}

} // namespace
