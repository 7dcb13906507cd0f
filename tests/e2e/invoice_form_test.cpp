// The invoice form against a real local server, as a user goes through it from the home screen:
// a sale typed with the keyboard, its buyer picked from the directory, simulated, prepared,
// confirmed; a credit note for it; a live test that leaves nothing pending; and a server that
// goes away.

#include "api/invoice_service.h"
#include "await_task.h"
#include "local_server.h"
#include "screens/clients/client_list_model.h"
#include "screens/clients/client_list_view.h"
#include "screens/clients/client_management_screen.h"
#include "screens/clients/client_management_screen_state.h"
#include "screens/home/invoice_type_selection_screen.h"
#include "screens/invoice_form/invoice_form_screen.h"
#include "screens/invoice_form/invoice_form_screen_state.h"
#include "ui/action_button.h"
#include "ui/navigator.h"
#include "widget_helpers.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The tests type into the form and press its buttons, while a service of their own, on the same
// session, prepares data and checks what the server really holds. The normal path is simulate,
// prepare, then confirm: preparing gives a total and a pending invoice, and confirming goes
// through a dialog. The helpers wait for the form's state to stop loading, so a result is read
// only after its action has ended. The server is owned by pointer because one test stops it while
// the form is still open.
constexpr int bound = 15000;

class InvoiceFormFlow : public ::testing::Test
{
protected:
    // The order matters: the service and the home window both need the address of a running server
    // and the demo session. Each step is asserted, so a failure stops here before anything is
    // dereferenced.
    void SetUp() override
    {
        server = std::make_unique<LocalServer>();
        ASSERT_TRUE(server->isRunning()) << server->errors().toStdString();
        std::string why;
        const std::optional<Session> demo = server->demoSession(&why);
        ASSERT_TRUE(demo) << why;
        session = *demo;
        service = std::make_unique<InvoiceService>(server->baseUrl(), session.token);
        root = homeWindow(session);
    }

    void TearDown() override
    {
        // Screens close their services before the server goes.
        root.reset();
        service.reset();
        settle();
        // Does nothing when the test has already stopped the server itself.
        server.reset();
    }

    // The home screen must be on top, since the type's card is looked up there; `code` is the
    // suffix of the card's name, such as FV or FA.
    InvoiceFormScreen *openForm(const QString &code)
    {
        clickNamed(root->top(), QStringLiteral("invoice-type-card-") + code);
        auto *form = qobject_cast<InvoiceFormScreen *>(root->top());
        EXPECT_NE(form, nullptr);
        return form;
    }

    // Types the article at `index` (adding its card when needed) with the keyboard.
    static void typeArticle(InvoiceFormScreen *form, int index, const QString &name,
                            const QString &price, const QString &quantity)
    {
        const QString card = QStringLiteral("item-card-%1").arg(index);
        // At most one card is added per call, so the articles must be typed in order: index 0 uses
        // the card already there, then 1 and 2 each add theirs.
        if (!findNamed(form, card)) {
            clickNamed(form, QStringLiteral("add-item-button"));
            settle();
        }
        QWidget *row = findNamed(form, card);
        ASSERT_NE(row, nullptr);
        // The fields have the same names in every card, so they are looked up inside this row and
        // not in the whole form.
        typeInto(row, "item-name-field", name);
        typeInto(row, "item-price-field", price);
        typeInto(row, "item-quantity-field", quantity);
    }

    // Returns once loading has ended, whether the action succeeded or failed; callers then check
    // the status or the error box.
    static void run(InvoiceFormScreen *form, const char *button)
    {
        clickNamed(form, QString::fromLatin1(button));
        ASSERT_TRUE(waitUntil([form] { return !form->state()->loading(); }, bound));
        settle();
    }

    // An empty text means there is no result yet, so a comparison fails without dereferencing an
    // empty optional.
    static QString status(InvoiceFormScreen *form)
    {
        const std::optional<Json> &result = form->state()->result();
        return result ? jsonMemberText(*result, "status") : QString();
    }

    // Clicks "Confirmer définitivement", checks the dialog's text and answers "Confirmer".
    void confirm(InvoiceFormScreen *form)
    {
        clickNamed(form, QStringLiteral("confirm-live-button"));
        ASSERT_TRUE(waitUntil([form] { return openDialog(form) != nullptr; }));
        QDialog *dialog = qobject_cast<QDialog *>(openDialog(form));
        QStringList texts;
        // All labels are joined and searched, so the check does not depend on which of them
        // carries the environment.
        for (QLabel *label : dialog->findChildren<QLabel *>())
            texts.append(label->text());
        const QString environment = jsonMemberText(session.user["company"], "environment");
        EXPECT_TRUE(texts.join('\n').contains(QStringLiteral("(environnement : ") + environment
                                              + QStringLiteral(")")))
            << texts.join('\n').toStdString();
        clickNamed(dialog, QStringLiteral("confirm-live-dialog-button"));
        // The form may also be idle before the confirmation has started. Asking for confirmLive as
        // the last action keeps the wait from ending on the finished preparation.
        ASSERT_TRUE(waitUntil(
            [form] {
                return form->state()->lastAction() == InvoiceFormScreenState::confirmLive
                    && !form->state()->loading();
            },
            bound));
        settle();
    }

    // Reads page 1 only, which is enough for the few invoices made here. Without a status, no
    // status filter is sent.
    Json invoices(std::optional<QString> status = std::nullopt)
    {
        const Json page =
            awaitTask(service->listInvoices(1, InvoiceFilter{std::move(status), {}, {}, {}}));
        EXPECT_EQ(page["status"], "success") << page.dump();
        return page.value("invoices", Json::array());
    }

    // Declared first so that it is destroyed last, after the screens and the service that connect
    // to it.
    std::unique_ptr<LocalServer> server;
    Session session;
    std::unique_ptr<InvoiceService> service;
    std::unique_ptr<Navigator> root;
};

TEST_F(InvoiceFormFlow, SaleAndItsCreditNoteFromTypingToTheAuthoritysCode)
{
    // Saved through the service so that the picker has a client to offer without going through the
    // directory's own form.
    const Json saved = awaitTask(service->saveClient(
        Json::parse(R"({"ifu": "3202300012345", "name": "Société Béninoise de Construction",
            "contact": "+229 21 30 45 67", "address": "Lot 245, Haie Vive, Cotonou"})"),
        std::nullopt));
    ASSERT_EQ(saved["status"], "success") << saved.dump();

    InvoiceFormScreen *sale = openForm(QStringLiteral("FV"));
    ASSERT_NE(sale, nullptr);
    EXPECT_EQ(findNamed<QLineEdit>(sale, "seller-ifu-field")->text(),
              jsonMemberText(session.user["company"], "ifu"));
    EXPECT_EQ(findNamed<QLineEdit>(sale, "operator-name-field")->text(),
              jsonMemberText(session.user, "fullName"));
    auto *total = findNamed<QLabel>(sale, "total-amount");
    typeArticle(sale, 0, QStringLiteral("Ciment CPJ 45"), QStringLiteral("5,500"),
                QStringLiteral("12"));
    // 5,500 × 12 = 66 000: the comma groups thousands.
    EXPECT_EQ(total->text(), QStringLiteral("66 000 FCFA"));
    typeArticle(sale, 1, QStringLiteral("Fer à béton 10 mm"), QStringLiteral("4,250"),
                QStringLiteral("2.5"));
    // The point is the decimal mark: 4,250 × 2.5 = 10 625, and 66 000 + 10 625 = 76 625.
    EXPECT_EQ(total->text(), QStringLiteral("76 625 FCFA"));
    typeArticle(sale, 2, QStringLiteral("Livraison"), QStringLiteral("10000"), QStringLiteral("1"));
    EXPECT_EQ(total->text(), QStringLiteral("86 625 FCFA"));

    // The buyer, from the directory.
    clickNamed(sale, QStringLiteral("select-saved-client-button"));
    auto *picker = qobject_cast<ClientManagementScreen *>(root->top());
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(waitUntil([picker] { return !picker->state()->loading(); }, bound));
    const QModelIndex row = picker->listModel()->index(0, 0);
    ASSERT_TRUE(row.isValid());
    picker->listView()->setCurrentIndex(row);
    QTest::keyClick(picker->listView(), Qt::Key_Return);
    // Choosing a row must close the picker by itself and bring back the very same form, with its
    // articles still typed.
    ASSERT_TRUE(waitUntil([&] { return root->top() == sale; }));
    settle();
    EXPECT_EQ(findNamed<QLineEdit>(sale, "client-name-field")->text(),
              QStringLiteral("Société Béninoise de Construction"));

    run(sale, "simulate-button");
    EXPECT_EQ(status(sale), QStringLiteral("local_simulation"));
    EXPECT_EQ(root->noticeText(), QStringLiteral("Simulation locale réussie"));
    // A simulation must leave no invoice on the server, whatever its status.
    EXPECT_TRUE(invoices().empty());

    run(sale, "prepare-live-button");
    ASSERT_EQ(status(sale), QStringLiteral("awaiting_confirmation"))
        << sale->state()->result()->dump();
    ASSERT_TRUE(sale->state()->canConfirm());
    // The total returned for the prepared sale must equal the one shown while typing, 86 625.
    EXPECT_EQ(sale->state()->dgiTotal(), 86625);
    confirm(sale);
    ASSERT_EQ(status(sale), QStringLiteral("confirmed")) << sale->state()->result()->dump();
    const QString code = jsonMemberText(*sale->state()->result(), "codeMECeFDGI");
    // The code is checked here because the credit note below uses it as its reference.
    ASSERT_EQ(code.size(), 24) << code.toStdString();
    for (const char *key : {"uid", "counter", "nim", "qrCode"})
        EXPECT_FALSE(jsonMemberText(*sale->state()->result(), key).isEmpty()) << key;
    EXPECT_FALSE(findNamed(sale, "show-json-button")->isHidden());

    // Read back from the server and not from the form, to show that the buyer picked and the three
    // articles were really sent.
    const Json confirmed = invoices(QStringLiteral("confirmed"));
    ASSERT_EQ(confirmed.size(), 1u);
    EXPECT_EQ(confirmed[0]["request"]["client"]["name"], "Société Béninoise de Construction");
    EXPECT_EQ(confirmed[0]["request"]["items"].size(), 3u);

    // The credit note for part of it.
    clickNamed(sale, QStringLiteral("back-button"));
    settle();
    InvoiceFormScreen *credit = openForm(QStringLiteral("FA"));
    ASSERT_NE(credit, nullptr);
    typeInto(credit, "reference-field", code);
    // Two of the twelve sacks, 11 000 of the 86 625, so the credit is only partial.
    typeArticle(credit, 0, QStringLiteral("Ciment CPJ 45 (retour)"), QStringLiteral("5,500"),
                QStringLiteral("2"));
    run(credit, "prepare-live-button");
    ASSERT_EQ(status(credit), QStringLiteral("awaiting_confirmation"))
        << credit->state()->result()->dump();
    confirm(credit);
    ASSERT_EQ(status(credit), QStringLiteral("confirmed")) << credit->state()->result()->dump();
    // The sale and its credit note.
    EXPECT_EQ(invoices(QStringLiteral("confirmed")).size(), 2u);

    // A live test leaves nothing pending.
    run(credit, "live-test-button");
    // The status to expect is the cancelled one: the request made for the test is withdrawn before
    // the action ends.
    EXPECT_EQ(status(credit), QStringLiteral("cancelled")) << credit->state()->result()->dump();
    EXPECT_EQ(jsonMemberText(*credit->state()->result(), "message"),
              QStringLiteral("Demande de test DGI annulée."));
    EXPECT_FALSE(credit->state()->pendingInvoiceId());
    for (const Json &invoice : invoices())
        EXPECT_NE(invoice["status"], "awaiting_confirmation") << invoice.dump();
    // The withdrawn request is still listed, once, under its final status.
    EXPECT_EQ(invoices(QStringLiteral("cancelled")).size(), 1u);
}

TEST_F(InvoiceFormFlow, ServerGoneDuringAnActionShowsTheErrorBoxAndFreesTheButtons)
{
    InvoiceFormScreen *form = openForm(QStringLiteral("EV"));
    ASSERT_NE(form, nullptr);
    typeArticle(form, 0, QStringLiteral("Noix de cajou"), QStringLiteral("1,200"),
                QStringLiteral("100"));
    // Stopped only after the form is open and filled in, so the failure comes from the action and
    // not from loading the screen.
    server.reset();

    run(form, "prepare-live-button");
    auto *errorBox = findNamed<QLabel>(form, "error-box");
    EXPECT_FALSE(errorBox->isHidden());
    EXPECT_TRUE(errorBox->text().startsWith(QStringLiteral("Erreur lors de la préparation: ")))
        << errorBox->text().toStdString();
    // A failed action must give back all three buttons, or the user could not try again.
    for (const char *name : {"simulate-button", "prepare-live-button", "live-test-button"})
        EXPECT_TRUE(findNamed<ActionButton>(form, QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_FALSE(form->state()->result());
}

} // namespace
