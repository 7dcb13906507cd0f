// An invoice finished from its detail against a real local server, as a user goes through it: a
// sale prepared in the form and left there, found again under "En attente" and confirmed from
// its detail; then credited in part from its detail, what remains shown; then a credit note for
// more than remains refused with the server's own message.

#include "api/invoice_service.h"
#include "await_task.h"
#include "local_server.h"
#include "screens/home/invoice_type_selection_screen.h"
#include "screens/invoice_detail/invoice_detail_screen.h"
#include "screens/invoice_form/invoice_form_screen.h"
#include "screens/invoice_form/invoice_form_screen_state.h"
#include "screens/invoice_history/invoice_history_screen.h"
#include "screens/invoice_history/invoice_history_screen_state.h"
#include "screens/invoice_history/invoice_list_model.h"
#include "screens/invoice_history/invoice_list_view.h"
#include "ui/navigator.h"
#include "ui/qr_code_view.h"
#include "widget_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

constexpr int bound = 15000;

class InvoiceDetailActionsFlow : public SignedInFlow
{
protected:
    void SetUp() override
    {
        SignedInFlow::SetUp();
        if (HasFatalFailure())
            return;
        root = homeWindow(session);
    }

    void TearDown() override
    {
        root.reset();
        settle();
    }

    // Clicks `button` of `form` and waits until its action has ended.
    static void run(InvoiceFormScreen *form, const char *button)
    {
        clickNamed(form, QString::fromLatin1(button));
        ASSERT_TRUE(waitUntil([form] { return !form->state()->loading(); }, bound));
        settle();
    }

    static QString resultText(InvoiceFormScreen *form, const char *key)
    {
        const std::optional<Json> &result = form->state()->result();
        return result ? jsonMemberText(*result, key) : QString();
    }

    // Answers the definitive confirmation's dialog, open over `screen`, with "Confirmer".
    static void confirmDialog(QWidget *screen)
    {
        ASSERT_TRUE(waitUntil([screen] { return openDialog(screen) != nullptr; }));
        clickNamed(openDialog(screen), QStringLiteral("confirm-live-dialog-button"));
        settle();
    }

    static QString text(QWidget *screen, const char *name)
    {
        auto *label = screen->findChild<QLabel *>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }

    // Opens the card at `index` of the history with the keyboard.
    InvoiceDetailScreen *openCard(InvoiceHistoryScreen *history, int index)
    {
        InvoiceListView *list = history->listView();
        list->setFocus();
        list->setCurrentIndex(history->listModel()->cardIndex(index));
        QTest::keyClick(list, Qt::Key_Return);
        return qobject_cast<InvoiceDetailScreen *>(root->top());
    }

    // Opens the credit note's form from `detail`.
    InvoiceFormScreen *createCreditNote(InvoiceDetailScreen *detail)
    {
        clickNamed(detail, QStringLiteral("create-credit-note-button"));
        return qobject_cast<InvoiceFormScreen *>(root->top());
    }

    std::unique_ptr<Navigator> root;
};

TEST_F(InvoiceDetailActionsFlow, APendingSaleIsConfirmedFromItsDetailThenCreditedUpToWhatRemains)
{
    // A sale of 10 000 FCFA prepared in the form, and the form closed while it waits.
    clickNamed(root->top(), QStringLiteral("invoice-type-card-FV"));
    auto *sale = qobject_cast<InvoiceFormScreen *>(root->top());
    ASSERT_NE(sale, nullptr);
    typeInto(sale, "item-name-field", QStringLiteral("Ciment CPJ 45"));
    typeInto(sale, "item-price-field", QStringLiteral("5,000"));
    typeInto(sale, "item-quantity-field", QStringLiteral("2"));
    run(sale, "prepare-live-button");
    ASSERT_EQ(resultText(sale, "status"), QStringLiteral("awaiting_confirmation"))
        << sale->state()->result()->dump();
    const QString id = resultText(sale, "invoiceId");
    clickNamed(sale, QStringLiteral("back-button"));
    settle();

    // Found again under "En attente".
    clickNamed(root->top(), QStringLiteral("invoice-history-button"));
    auto *history = qobject_cast<InvoiceHistoryScreen *>(root->top());
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !history->state()->loading(); }, bound));
    clickNamed(history, QStringLiteral("status-chip-awaiting_confirmation"));
    ASSERT_TRUE(waitUntil([&] { return !history->state()->loading(); }, bound));
    ASSERT_FALSE(history->state()->errorMessage())
        << history->state()->errorMessage()->toStdString();
    InvoiceListModel *cards = history->listModel();
    ASSERT_EQ(cards->cardCount(), 1);
    EXPECT_EQ(cards->card(0).title, "FV · #" + id);
    EXPECT_TRUE(cards->card(0).subtitle.endsWith(" · En attente de confirmation"));

    // Confirmed from its detail.
    InvoiceDetailScreen *detail = openCard(history, 0);
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(text(detail, "invoice-status-chip"), "En attente de confirmation");
    clickNamed(detail, QStringLiteral("confirm-invoice-button"));
    confirmDialog(detail);
    ASSERT_TRUE(waitUntil([&] { return !detail->state()->running(); }, bound));
    settle();
    ASSERT_EQ(text(detail, "invoice-status-chip"), "Confirmée")
        << text(detail, "detail-error-box").toStdString();
    const QString code = text(detail, "heading-title");
    EXPECT_EQ(code.size(), 24) << code.toStdString();
    EXPECT_NE(detail->findChild<QrCodeView *>(), nullptr);
    EXPECT_EQ(text(detail, "credit-remaining"), "Reste à créditer : 10 000 FCFA");

    // The history shows it confirmed on coming back.
    clickNamed(detail, QStringLiteral("back-button"));
    settle();
    EXPECT_TRUE(cards->card(0).subtitle.endsWith(" · Confirmée"))
        << cards->card(0).subtitle.toStdString();

    // Credited in part: one of the two sacks.
    detail = openCard(history, 0);
    ASSERT_NE(detail, nullptr);
    InvoiceFormScreen *credit = createCreditNote(detail);
    ASSERT_NE(credit, nullptr);
    EXPECT_EQ(credit->state()->invoiceType(), QStringLiteral("FA"));
    EXPECT_EQ(findNamed<QLineEdit>(credit, "reference-field")->text(), code);
    EXPECT_EQ(findNamed<QLineEdit>(credit, "item-name-field")->text(), "Ciment CPJ 45");
    typeInto(credit, "item-quantity-field", QStringLiteral("1"));
    run(credit, "prepare-live-button");
    ASSERT_EQ(resultText(credit, "status"), QStringLiteral("awaiting_confirmation"))
        << credit->state()->result()->dump();
    clickNamed(credit, QStringLiteral("confirm-live-button"));
    confirmDialog(credit);
    ASSERT_TRUE(waitUntil([&] { return !credit->state()->loading(); }, bound));
    ASSERT_EQ(resultText(credit, "status"), QStringLiteral("confirmed"))
        << credit->state()->result()->dump();
    clickNamed(credit, QStringLiteral("back-button"));
    settle();
    ASSERT_EQ(root->top(), detail);
    EXPECT_EQ(text(detail, "credit-remaining"), "Reste à créditer : 5 000 FCFA");
    // As the server counts it.
    InvoiceService service(server.baseUrl(), session.token);
    const Json confirmed =
        awaitTask(service.listInvoices(1, InvoiceFilter{QStringLiteral("confirmed"), {}, {}, {}}));
    ASSERT_EQ(confirmed["status"], "success") << confirmed.dump();
    const Json &invoices = confirmed["invoices"];
    const auto original = std::find_if(invoices.begin(), invoices.end(), [&](const Json &invoice) {
        return jsonMemberText(invoice, "id") == id;
    });
    ASSERT_NE(original, invoices.end());
    EXPECT_EQ((*original)["creditedTotal"], 5000);

    // A credit note for the whole sale again is more than remains: the server says so.
    credit = createCreditNote(detail);
    ASSERT_NE(credit, nullptr);
    run(credit, "prepare-live-button");
    EXPECT_EQ(resultText(credit, "status"), QStringLiteral("error"));
    EXPECT_TRUE(resultText(credit, "message")
                    .contains(QStringLiteral("Il reste 5 000 FCFA à créditer sur cette facture.")))
        << resultText(credit, "message").toStdString();
    EXPECT_FALSE(credit->state()->pendingInvoiceId());
}

} // namespace
