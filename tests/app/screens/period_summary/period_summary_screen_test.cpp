// The period's summary against the loopback recording server: the figures in its two tables, a
// refused or malformed answer, and its printout, printed through a recording print service or
// saved to a file.

#include "entry.h"
#include "period_summary_answer.h"
#include "plugin_registry.h"
#include "print/print_service.h"
#include "recording_server.h"
#include "screens/period_summary/period_summary_screen.h"
#include "screens/period_summary/period_summary_screen_state.h"
#include "ui/navigator.h"
#include "widget_helpers.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using Reply = RecordingServer::Reply;

const Json user = Json::parse(R"({"fullName": "Awa Dossou",
    "company": {"name": "ACME Bénin SARL", "ifu": "3201234567890", "environment": "test"}})");

const DatePeriod march{QDate(2024, 3, 1), QDate(2024, 3, 31)};

QByteArray summaryBody() { return QByteArray::fromStdString(periodSummaryAnswer().dump()); }

// A print service that records each job and ends it as told.
class RecordingPrintService : public QObject, public PrintService
{
    Q_OBJECT
    Q_INTERFACES(PrintService)

public:
    void print(PrintJob job, QWidget *, std::function<void(const PrintOutcome &)> done) override
    {
        names << job.name;
        documents << job.document(job.proposedLayout);
        done(PrintOutcome{!failure, failure});
    }

    QStringList names;
    QList<QByteArray> documents;
    std::optional<QString> failure;
};

void registerPrinting(QObject *service)
{
    FiscadeskPluginRegistrar *registrar = fiscadesk_plugin_registrar(FISCADESK_PRINTING_PLUGIN);
    registrar->publish(registrar, service);
}

class PeriodSummaryTest : public ::testing::Test
{
protected:
    void open(Reply answer, std::optional<DatePeriod> period = march)
    {
        server.enqueue(std::move(answer));
        root = std::make_unique<Navigator>();
        root->resize(1000, 800);
        root->push(new Screen);
        screen = new PeriodSummaryScreen(user, server.baseUrl(), QStringLiteral("tok"), period);
        root->push(screen);
        root->show();
        ASSERT_TRUE(waitUntil([&] { return !screen->state()->loading(); }));
    }

    void TearDown() override
    {
        registerPrinting(nullptr);
        root.reset();
        settle();
    }

    QStringList row(const char *table, int index) const
    {
        auto *widget = screen->findChild<QTableWidget *>(QString::fromLatin1(table));
        QStringList texts;
        for (int column = 0; column < widget->columnCount(); ++column)
            texts << widget->item(index, column)->text();
        return texts;
    }
    QWidget *page() const { return screen->findChild<QStackedWidget *>()->currentWidget(); }
    QString text(const char *name) const
    {
        return screen->findChild<QLabel *>(QString::fromLatin1(name))->text();
    }
    QToolButton *button(const char *name) const
    {
        return screen->findChild<QToolButton *>(QString::fromLatin1(name));
    }

    RecordingServer server;
    std::unique_ptr<Navigator> root;
    QPointer<PeriodSummaryScreen> screen;
};

TEST_F(PeriodSummaryTest, TheTablesShowEachTypeAndEachGroupGrossCreditNotesAndNet)
{
    open(Reply::json(200, summaryBody()));
    EXPECT_EQ(server.requests()[0].target, "/api/v1/reports/summary?from=2024-03-01&to=2024-03-31");
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(text("summary-period"), "Du 01/03/2024 au 31/03/2024");

    const auto types = screen->findChild<QTableWidget *>(QStringLiteral("summary-types"));
    ASSERT_EQ(types->rowCount(), 4);
    EXPECT_EQ(row("summary-types", 0),
              (QStringList{"Facture de Vente (FV)", "41", "2 950 000 FCFA"}));
    EXPECT_EQ(row("summary-types", 2), (QStringList{"Facture d'Avoir (FA)", "1", "59 000 FCFA"}));

    const auto groups = screen->findChild<QTableWidget *>(QStringLiteral("summary-groups"));
    QStringList labels;
    for (int i = 0; i < groups->rowCount(); ++i)
        labels << groups->item(i, 0)->text();
    EXPECT_EQ(
        labels,
        (QStringList{"Nombre de factures", "Groupe A", "Groupe B", "   dont hors taxe",
                     "   dont TVA", "Groupe C", "Groupe D", "   dont hors taxe", "   dont TVA",
                     "Groupe E", "Groupe F", "Taxes spécifiques", "AIB", "Total TTC"}));
    EXPECT_EQ(row("summary-groups", 0), (QStringList{"Nombre de factures", "43", "1", "—"}));
    EXPECT_EQ(row("summary-groups", 2),
              (QStringList{"Groupe B", "2 360 000 FCFA", "59 000 FCFA", "2 301 000 FCFA"}));
    EXPECT_EQ(row("summary-groups", 4),
              (QStringList{"   dont TVA", "360 000 FCFA", "9 000 FCFA", "351 000 FCFA"}));
    EXPECT_EQ(row("summary-groups", 13),
              (QStringList{"Total TTC", "3 350 000 FCFA", "59 000 FCFA", "3 291 000 FCFA"}));
    EXPECT_TRUE(groups->item(13, 3)->font().bold());
    EXPECT_TRUE(button("print-button")->isEnabled());

    // All dates: no period in the request.
    open(Reply::json(200, summaryBody()), std::nullopt);
    EXPECT_EQ(server.requests()[1].target, "/api/v1/reports/summary");
    EXPECT_EQ(text("summary-period"), "Toutes les dates");
}

TEST_F(PeriodSummaryTest, ARefusedOrMalformedAnswerShowsWhyAndRetryAsksAgain)
{
    Json noNet = Json::parse(summaryBody().toStdString());
    noNet["net"]["groups"]["B"]["vat"] = "351000";
    const struct
    {
        Reply reply;
        const char *message;
    } cases[] = {
        {Reply::json(400, R"({"error": "« from » doit précéder « to »."})"),
         "« from » doit précéder « to »."},
        {Reply::json(200, QByteArray::fromStdString(noNet.dump())),
         "Erreur lors du chargement du résumé : Le résumé de la période reçu est invalide : "
         "« net.groups.B.vat » manque ou n’est pas un nombre entier."},
        {Reply::json(200, "[]"),
         "Erreur lors du chargement du résumé : La réponse du serveur doit être un objet JSON."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        open(c.reply);
        EXPECT_EQ(text("summary-error"), QString::fromUtf8(c.message));
        EXPECT_EQ(page()->findChild<QLabel *>(QStringLiteral("summary-error")),
                  screen->findChild<QLabel *>(QStringLiteral("summary-error")));
        EXPECT_FALSE(button("print-button")->isEnabled());
        EXPECT_FALSE(button("save-pdf-button")->isEnabled());
        server.enqueue(Reply::json(200, summaryBody()));
        clickNamed(screen, "retry-button");
        ASSERT_TRUE(waitUntil([&] { return screen->state()->summary().has_value(); }));
        EXPECT_EQ(row("summary-types", 1)[1], "2");
    }
}

TEST_F(PeriodSummaryTest, ItPrintsAndSavesItsPrintout)
{
    open(Reply::json(200, summaryBody()));
    clickNamed(screen, "print-button");
    EXPECT_EQ(root->noticeText(),
              "Impression impossible : aucun service d’impression n’est installé.");

    RecordingPrintService service;
    registerPrinting(&service);
    clickNamed(screen, "print-button");
    ASSERT_EQ(service.names, QStringList{"resume_2024-03-01_2024-03-31.pdf"});
    EXPECT_TRUE(service.documents[0].startsWith("%PDF-"));
    service.failure = QStringLiteral("l’imprimante est hors ligne.");
    clickNamed(screen, "print-button");
    EXPECT_EQ(root->noticeText(), "Impression impossible : l’imprimante est hors ligne.");

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("résumé.pdf"));
    clickNamed(screen, "save-pdf-button");
    auto *dialog = screen->findChild<QFileDialog *>(QStringLiteral("save-pdf-dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->selectedFiles().value(0).section(u'/', -1),
              "resume_2024-03-01_2024-03-31.pdf");
    dialog->selectFile(path);
    QMetaObject::invokeMethod(dialog, "accept"); // as the "Save" button does
    settle();
    EXPECT_EQ(root->noticeText(), "PDF enregistré : " + path);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().startsWith("%PDF-"));
}

TEST_F(PeriodSummaryTest, ClosingTheSummaryWithItsLoadInFlightIsSafe)
{
    server.enqueue(Reply::held());
    root = std::make_unique<Navigator>();
    root->push(new Screen);
    root->push(new PeriodSummaryScreen(user, server.baseUrl(), QStringLiteral("tok"), march));
    root->show();
    ASSERT_TRUE(server.waitForRequests(1));
    root->pop();
    settle();
    server.dropConnections();
    settle();
    EXPECT_EQ(root->depth(), 1);
}

} // namespace

#include "period_summary_screen_test.moc"
