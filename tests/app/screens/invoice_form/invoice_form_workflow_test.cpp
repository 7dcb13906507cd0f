// The invoice form's actions through its buttons, against the loopback recording server: what is
// sent, and what the form shows after each answer (pending invoice, buttons, card, notice,
// error box).

#include "recording_server.h"
#include "screens/invoice_form/invoice_form_screen.h"
#include "screens/invoice_form/invoice_form_screen_state.h"
#include "ui/action_button.h"
#include "ui/navigator.h"
#include "widget_helpers.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

using Reply = RecordingServer::Reply;

// The confirmation dialog is later expected to contain "(environnement : test)", which matches the
// company's environment given here.
const Json user = Json::parse(R"({"fullName": "Awa Dossou",
    "company": {"ifu": "3201234567890", "environment": "test"}})");

// The total is spliced into the body as raw JSON text, so the caller picks its type as well as its
// value: "3100" gives an integer, "1.5" a real number and "null" a JSON null.
Reply awaiting(const char *dgiTotal)
{
    return Reply::json(202,
                       QByteArray(R"({"status": "awaiting_confirmation", "id": 41,
        "dgiUid": "uid-41", "estimatedTotal": 3000, "dgiTotal": )")
                           + dgiTotal + "}");
}
// The HTTP code is 202, as for awaiting(), so it cannot tell the two answers apart. The total here
// is an integer too, and still the form must not offer to confirm it.
const Reply mismatch = Reply::json(
    202, R"({"status": "total_mismatch", "id": 42, "dgiUid": "uid-42", "estimatedTotal": 3000,
    "dgiTotal": 3100, "reconciliation": {"mismatches": ["total: 3000 != 3100"]}})");
// A refusal worded by the server is expected as the heading of the result card, while the error
// box stays hidden.
const Reply refused = Reply::json(422, R"({"error": "IFU inconnu de la DGI"})");
const Reply cancelled = Reply::json(200, R"({"status": "cancelled"})");
// Used for the live test and for the cancel button. Both times invoice 41 stays pending, but it
// can then only be cancelled.
const Reply cancelRefused = Reply::json(409, R"({"error": "Demande déjà traitée"})");
// The code to show sits two levels down, under "dgiResponses" and "confirmation", and the card has
// to bring it up from there.
const Reply confirmed = Reply::json(200, R"({"status": "confirmed", "dgiUid": "uid-41",
    "dgiResponses": {"confirmation": {"codeMECeFDGI": "TEST-ABCD-EFGH-IJKL-MNOP",
    "counters": "12/57 FV", "nim": "SIM4567890", "qrCode": "F;SIM4567890;TEST"}}})");

// The sets of action buttons the form may show, as told apart by buttons(). Which one is right
// depends on whether an invoice is pending and whether it may still be confirmed.
enum class Buttons { normal, confirmAndCancel, cancelOnly };

class InvoiceFormWorkflowTest : public ::testing::Test
{
protected:
    // Leaves a shown form with one row that converts, so that an action fails only for the reason
    // its test sets up. The price keeps its comma, because a later test checks that the typed text
    // is still "1,500" after a confirmation.
    void open(const QString &type = QStringLiteral("FV"))
    {
        root = std::make_unique<Navigator>();
        root->resize(1100, 800);
        // With a screen underneath, the form can be left through its back button and the navigator
        // still has a depth of 1.
        root->push(new BottomScreen);
        screen = new InvoiceFormScreen(type, user, server.baseUrl(), QStringLiteral("tok"));
        root->push(screen);
        root->show();
        typeInto(screen, "item-name-field", QStringLiteral("Ciment"));
        typeInto(screen, "item-price-field", QStringLiteral("1,500"));
        typeInto(screen, "item-quantity-field", QStringLiteral("2"));
    }

    // Tests that loop over cases also call this by hand after each case, and the framework then
    // runs it once more. The second run finds root empty, and resetting an empty pointer does
    // nothing.
    void TearDown() override
    {
        root.reset();
        settle();
    }

    InvoiceFormScreenState *state() const { return screen->state(); }
    // Callers use the result without a null check, so the name must belong to a button that exists
    // in the state being tested.
    ActionButton *button(const char *name) const
    {
        return findNamed<ActionButton>(screen, QString::fromLatin1(name));
    }
    // A widget that does not exist counts as not shown. Visibility is asked relative to the
    // screen, so a hidden parent inside the form counts as well, but the state of the window
    // around it does not.
    bool shown(const char *name) const
    {
        QWidget *widget = findNamed(screen, QString::fromLatin1(name));
        return widget && widget->isVisibleTo(screen);
    }
    // Works out the set from what is visible. Normal needs all three sending buttons and no cancel
    // button. In any other mix the cancel button has to be there, and the confirm button then
    // decides between the two pending sets.
    Buttons buttons() const
    {
        if (shown("simulate-button") && shown("prepare-live-button") && shown("live-test-button")
            && !shown("cancel-pending-button"))
            return Buttons::normal;
        // A half-switched form, for instance one without the live test button and without a cancel
        // button, fails here instead of passing quietly for cancelOnly.
        EXPECT_TRUE(shown("cancel-pending-button"));
        return shown("confirm-live-button") ? Buttons::confirmAndCancel : Buttons::cancelOnly;
    }
    // Text left in a hidden box is reported as empty, so an old error does not count as one on
    // screen.
    QString errorBox() const
    {
        auto *box = findNamed<QLabel>(screen, QStringLiteral("error-box"));
        return box->isVisibleTo(screen) ? box->text() : QString();
    }
    // The texts of the result card, in order; empty without a card.
    QStringList card() const
    {
        // All descendants are visited as plain widgets so that labels and text edits land in one
        // list, in child order. Two separate searches would lose the order, and with it the rule
        // that the heading is at index 0.
        QStringList texts;
        if (QWidget *card = findNamed(screen, QStringLiteral("result-card")))
            for (QWidget *widget : card->findChildren<QWidget *>()) {
                // Anything that is neither a label nor a text edit, such as a scroll bar inside an
                // edit, yields an empty text and is left out. A label without text is left out
                // too, so it cannot push the heading away from the front.
                const auto *label = qobject_cast<QLabel *>(widget);
                const auto *edit = qobject_cast<QTextEdit *>(widget);
                const QString text = label ? label->text() : edit ? edit->toPlainText() : QString();
                if (!text.isEmpty())
                    texts.append(text);
            }
        return texts;
    }
    // Clicks an action button and waits until the action has ended.
    void run(const char *buttonName)
    {
        // Relies on the click having set the loading flag before it returns; otherwise the wait
        // would end before the action began. An action that fails before sending has ended by then
        // already. It does not suit the confirm button, which opens a dialog first.
        clickNamed(screen, QString::fromLatin1(buttonName));
        ASSERT_TRUE(waitUntil([&] { return !state()->loading(); }));
        settle();
    }
    // Answers the confirmation dialog: "Retour" or "Confirmer".
    void answerDialog(bool confirm)
    {
        // The dialog is waited for because the click that opens it is made by the caller just
        // before.
        ASSERT_TRUE(waitUntil([&] { return openDialog(screen) != nullptr; }));
        auto *dialog = qobject_cast<QDialog *>(openDialog(screen));
        const QList<QPushButton *> dialogButtons = dialog->findChildren<QPushButton *>();
        // The buttons are then picked by position, so their number and the text of the first are
        // checked before one is clicked.
        ASSERT_EQ(dialogButtons.size(), 2);
        EXPECT_EQ(dialogButtons[0]->text(), QStringLiteral("Retour"));
        (confirm ? dialogButtons[1] : dialogButtons[0])->click();
        settle();
    }
    // Brings the form to a pending invoice 41 that may be confirmed. It uses up one request, so in
    // a test with a single form the first confirmation is request number two.
    void prepareConfirmable()
    {
        // The authority's total, 3100, differs from the estimated 3000, so the body of a
        // confirmation shows which of the two was sent.
        server.enqueue(awaiting("3100"));
        run("prepare-live-button");
        ASSERT_EQ(buttons(), Buttons::confirmAndCancel);
    }

    class BottomScreen : public Screen
    {};

    // Members are destroyed in reverse order, so the server outlives the form that talks to it
    // even if TearDown() has not run.
    RecordingServer server;
    std::unique_ptr<Navigator> root;
    // Becomes null by itself when the form is deleted, which is how a test sees that leaving the
    // screen destroyed it.
    QPointer<InvoiceFormScreen> screen;
};

// Each case opens a new form, queues its answers, clicks one button and compares the whole visible
// outcome. An answer from the server, even a refusal, ends in the card; a lost connection ends in
// the error box. No case expects both.
TEST_F(InvoiceFormWorkflowTest, EachAnswerLeadsToItsState)
{
    struct Case
    {
        const char *name;
        const char *button;
        // Given out in the order of the requests. The live test sends two when its first is
        // accepted: the preparation, then the cancellation of what it prepared.
        std::vector<Reply> replies;
        // Empty when nothing is left to confirm or cancel.
        std::optional<QString> pendingId;
        // Only an integer total is kept. With 1.5 or null it is empty although invoice 41 is
        // pending, and so the form offers cancelling alone.
        std::optional<qint64> dgiTotal;
        Buttons buttons;
        QString heading; // the card's first line; empty: no card
        QString error;   // the error box; empty: hidden
    };
    const QString transport = QStringLiteral("dropped");
    const std::vector<Case> cases = {
        {"awaiting with an integer total",
         "prepare-live-button",
         {awaiting("3100")},
         QStringLiteral("41"),
         3100,
         Buttons::confirmAndCancel,
         QStringLiteral("Montants DGI reçus : vérifiez-les avant confirmation."),
         {}},
        {"awaiting with a real total",
         "prepare-live-button",
         {awaiting("1.5")},
         QStringLiteral("41"),
         std::nullopt,
         Buttons::cancelOnly,
         QStringLiteral("Montants DGI reçus : vérifiez-les avant confirmation."),
         {}},
        {"awaiting without a total",
         "prepare-live-button",
         {awaiting("null")},
         QStringLiteral("41"),
         std::nullopt,
         Buttons::cancelOnly,
         QStringLiteral("Montants DGI reçus : vérifiez-les avant confirmation."),
         {}},
        // Without an id there is nothing to confirm or cancel.
        {"awaiting without an id",
         "prepare-live-button",
         {Reply::json(202, R"({"status": "awaiting_confirmation", "id": "", "dgiTotal": 3100})")},
         std::nullopt,
         std::nullopt,
         Buttons::normal,
         QStringLiteral("Montants DGI reçus : vérifiez-les avant confirmation."),
         {}},
        {"total mismatch",
         "prepare-live-button",
         {mismatch},
         QStringLiteral("42"),
         3100,
         Buttons::cancelOnly,
         QStringLiteral("Écart entre le calcul local et le montant DGI : annulez la demande."),
         {}},
        {"preparation refused",
         "prepare-live-button",
         {refused},
         std::nullopt,
         std::nullopt,
         Buttons::normal,
         QStringLiteral("IFU inconnu de la DGI"),
         {}},
        {"preparation without an answer",
         "prepare-live-button",
         {Reply::dropped()},
         std::nullopt,
         std::nullopt,
         Buttons::normal,
         {},
         QStringLiteral("Erreur lors de la préparation: ")},
        {"live test cancelled",
         "live-test-button",
         {awaiting("3100"), cancelled},
         std::nullopt,
         std::nullopt,
         Buttons::normal,
         QStringLiteral("Demande de test DGI annulée."),
         {}},
        {"live test whose cancellation is refused",
         "live-test-button",
         {awaiting("3100"), cancelRefused},
         QStringLiteral("41"),
         3100,
         Buttons::cancelOnly,
         QStringLiteral("Annulation à vérifier : Demande déjà traitée"),
         {}},
        // The test invoice stays pending at the authority: it can still be cancelled here.
        {"live test whose cancellation gets no answer",
         "live-test-button",
         {awaiting("3100"), Reply::dropped()},
         QStringLiteral("41"),
         3100,
         Buttons::cancelOnly,
         {},
         QStringLiteral("Erreur: ")},
        {"live test refused",
         "live-test-button",
         {refused},
         std::nullopt,
         std::nullopt,
         Buttons::normal,
         QStringLiteral("IFU inconnu de la DGI"),
         {}},
        {"live test answered without a status or an id",
         "live-test-button",
         {Reply::json(202, R"({"dgiTotal": 3100})")},
         std::nullopt,
         std::nullopt,
         Buttons::normal,
         QStringLiteral("État de la demande : error"),
         {}},
        {"live test without an answer",
         "live-test-button",
         {Reply::dropped()},
         std::nullopt,
         std::nullopt,
         Buttons::normal,
         {},
         QStringLiteral("Erreur: ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        // A case with a dropped connection queues more answers than it may use. Left in place, the
        // rest would be given to the next case's requests.
        server.clearReplies();
        // A dropped connection is queued three times, which covers the first try and the retry
        // with one to spare. With a single copy, the retry would find no answer waiting.
        for (const Reply &reply : c.replies)
            // Qt retries a request once on a connection closed under it.
            for (int i = 0; i < (reply.dropConnection ? 3 : 1); ++i)
                server.enqueue(reply);
        run(c.button);
        EXPECT_EQ(state()->pendingInvoiceId(), c.pendingId);
        EXPECT_EQ(state()->dgiTotal(), c.dgiTotal);
        EXPECT_EQ(buttons(), c.buttons);
        const QStringList texts = card();
        // Without a card the list is empty and value(0) gives an empty string, which equals the
        // empty heading of such a case.
        EXPECT_EQ(texts.value(0), c.heading);
        // Every text starts with an empty prefix, so the second half is what proves the box hidden
        // when no error is expected. When one is, only the prefix is compared, as the words after
        // it come from the failure itself.
        EXPECT_TRUE(errorBox().startsWith(c.error) && errorBox().isEmpty() == c.error.isEmpty())
            << errorBox().toStdString();
        // The JSON view needs a result, so its button comes and goes with the card.
        EXPECT_TRUE(shown("show-json-button") == !c.heading.isEmpty());
        TearDown();
    }
}

// The simulation is worked out in the form alone. No answer is queued, and the empty request list
// proves that nothing left the application.
TEST_F(InvoiceFormWorkflowTest, SimulationSendsNothingAndShowsTheGreenNotice)
{
    open();
    run("simulate-button");
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(card().value(0),
              QStringLiteral("Simulation locale réussie - aucune requête envoyée à la DGI"));
    EXPECT_TRUE(root->isNoticeVisible());
    EXPECT_EQ(root->noticeText(), QStringLiteral("Simulation locale réussie"));
    // The colour is checked through the label's "tone" property, without comparing pixels.
    EXPECT_EQ(root->findChild<QLabel *>(QStringLiteral("notice"))->property("tone").toString(),
              QStringLiteral("success"));
    EXPECT_EQ(buttons(), Buttons::normal);
}

// Goes through the dialog twice with the same pending invoice: first backing out, then confirming.
TEST_F(InvoiceFormWorkflowTest, ConfirmationSendsTheAuthorityTotalAfterTheDialog)
{
    open();
    prepareConfirmable();
    clickNamed(screen, "confirm-live-button");
    ASSERT_TRUE(waitUntil([&] { return openDialog(screen) != nullptr; }));
    QStringList dialogTexts;
    for (QLabel *label : openDialog(screen)->findChildren<QLabel *>())
        dialogTexts.append(label->text());
    // The question must be the whole text of one label, whereas the environment may stand anywhere
    // within a longer text. That is why the second check searches the joined texts.
    EXPECT_TRUE(dialogTexts.contains(QStringLiteral("Confirmer définitivement ?")));
    EXPECT_TRUE(dialogTexts.join('\n').contains(QStringLiteral("(environnement : test)")));

    // "Retour" leaves everything as it was.
    answerDialog(false);
    // The one request is the preparation; backing out has sent nothing.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(buttons(), Buttons::confirmAndCancel);

    server.enqueue(confirmed);
    clickNamed(screen, "confirm-live-button");
    answerDialog(true);
    // The flag alone would not do: right after the dialog closes it could still be down because
    // the request has not started. Counting two requests as well rules that out.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2 && !state()->loading(); }));
    settle();
    const RecordingServer::Request &confirm = server.requests().last();
    EXPECT_EQ(confirm.target, "/api/v1/invoices/41/confirm");
    // Both sides are parsed first, so spacing in the body does not matter. The total is the
    // authority's 3100 and not the local 3000.
    EXPECT_EQ(Json::parse(confirm.body.toStdString()), Json::parse(R"({"total": 3100})"));
    EXPECT_EQ(buttons(), Buttons::normal);
    EXPECT_FALSE(state()->pendingInvoiceId());
    const QStringList texts = card();
    EXPECT_EQ(texts.value(0), QStringLiteral("Facture confirmée avec succès par la DGI"));
    EXPECT_TRUE(texts.join('|').contains(QStringLiteral("TEST-ABCD-EFGH-IJKL-MNOP")))
        << texts.join('|').toStdString();
    // Nothing typed is reset.
    EXPECT_EQ(findNamed<QLineEdit>(screen, "item-price-field")->text(), QStringLiteral("1,500"));
}

// Starts each case from a confirmable invoice and lets one action on it succeed, be refused or go
// unanswered. Only a successful cancellation clears the invoice. A refused one takes confirming
// away, while an unanswered one leaves both buttons, unlike in the live test.
TEST_F(InvoiceFormWorkflowTest, PendingActionsAndTheirFailures)
{
    struct Case
    {
        const char *name;
        const char *button; // after a confirmable preparation
        Reply reply;
        std::optional<QString> pendingId;
        Buttons buttons;
        QString error;
    };
    const std::vector<Case> cases = {
        {"cancelled", "cancel-pending-button", cancelled, std::nullopt, Buttons::normal, {}},
        {"cancellation refused",
         "cancel-pending-button",
         cancelRefused,
         QStringLiteral("41"),
         Buttons::cancelOnly,
         {}},
        {"cancellation without an answer", "cancel-pending-button", Reply::dropped(),
         QStringLiteral("41"), Buttons::confirmAndCancel,
         QStringLiteral("Erreur lors de l'annulation: ")},
        // The invoice is still waiting at the authority: confirm again or cancel.
        {"confirmation refused",
         "confirm-live-button",
         Reply::json(503, R"({"error": "Accès à la DGI non configuré."})"),
         QStringLiteral("41"),
         Buttons::confirmAndCancel,
         {}},
        {"confirmation without an answer", "confirm-live-button", Reply::dropped(),
         QStringLiteral("41"), Buttons::confirmAndCancel,
         QStringLiteral("Erreur lors de la confirmation: ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        prepareConfirmable();
        // Has to come after the preparation, which needs its own answer from the same queue.
        server.clearReplies();
        for (int i = 0; i < (c.reply.dropConnection ? 3 : 1); ++i)
            server.enqueue(c.reply);
        clickNamed(screen, QString::fromLatin1(c.button));
        // The byte array makes this a comparison of characters; two plain pointers would be
        // compared by address. Only confirming asks first, so only then is there a dialog to
        // answer.
        if (QByteArray(c.button) == "confirm-live-button")
            answerDialog(true);
        ASSERT_TRUE(
            waitUntil([&] { return server.requests().size() >= 2 && !state()->loading(); }));
        settle();
        EXPECT_EQ(state()->pendingInvoiceId(), c.pendingId);
        // The total lives and dies with the pending id: 3100 while the invoice waits, nothing once
        // it is cancelled.
        EXPECT_EQ(state()->dgiTotal(), c.pendingId ? std::optional<qint64>(3100) : std::nullopt);
        EXPECT_EQ(buttons(), c.buttons);
        EXPECT_TRUE(errorBox().startsWith(c.error) && errorBox().isEmpty() == c.error.isEmpty())
            << errorBox().toStdString();
        TearDown();
    }
}

// A refused confirmation must leave enough behind to try again without a new preparation: the same
// invoice id and the same total.
TEST_F(InvoiceFormWorkflowTest, AConfirmationRefusedCanBeSentAgainAtTheAuthorityTotal)
{
    open();
    prepareConfirmable();
    server.enqueue(Reply::json(504, R"({"error": "La DGI n'a pas répondu à temps."})"));
    clickNamed(screen, "confirm-live-button");
    answerDialog(true);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2 && !state()->loading(); }));
    settle();
    EXPECT_EQ(card().value(0), QStringLiteral("La DGI n'a pas répondu à temps."));

    server.enqueue(confirmed);
    clickNamed(screen, "confirm-live-button");
    answerDialog(true);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 3 && !state()->loading(); }));
    settle();
    // Index 0 is the preparation and index 1 the refused confirmation, so index 2 is the second
    // attempt.
    EXPECT_EQ(server.requests()[2].target, "/api/v1/invoices/41/confirm");
    EXPECT_EQ(Json::parse(server.requests()[2].body.toStdString()),
              Json::parse(R"({"total": 3100})"));
    EXPECT_EQ(buttons(), Buttons::normal);
    EXPECT_EQ(card().value(0), QStringLiteral("Facture confirmée avec succès par la DGI"));
}

TEST_F(InvoiceFormWorkflowTest, RowsThatDoNotConvertSendNothing)
{
    open();
    // Replaces the valid price typed by open() with a word that is no number.
    typeInto(screen, "item-price-field", QStringLiteral("douze"));
    const std::vector<std::pair<const char *, QString>> cases = {
        {"simulate-button", QStringLiteral("Erreur lors de la simulation: ")},
        {"prepare-live-button", QStringLiteral("Erreur lors de la préparation: ")},
        {"live-test-button", QStringLiteral("Erreur: ")},
    };
    // The three actions run one after another on the same form, so each must also replace the
    // error left by the one before. The message has to quote the bad text, so that the user can
    // find the row.
    for (const auto &[name, prefix] : cases) {
        run(name);
        EXPECT_TRUE(errorBox().startsWith(prefix)) << errorBox().toStdString();
        EXPECT_TRUE(errorBox().contains(QStringLiteral("douze"))) << errorBox().toStdString();
        EXPECT_TRUE(card().isEmpty());
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(InvoiceFormWorkflowTest, EveryButtonShowsItsBusyFormWhileAnActionRuns)
{
    open();
    // The held answer keeps the action running for as long as the checks need; with an immediate
    // one the busy labels could be gone already.
    server.enqueue(Reply::held());
    clickNamed(screen, "prepare-live-button");
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(button("simulate-button")->shownText(), QStringLiteral("Simulation..."));
    EXPECT_EQ(button("prepare-live-button")->shownText(), QStringLiteral("Préparation..."));
    // This button is disabled like the others but keeps its usual label.
    EXPECT_EQ(button("live-test-button")->shownText(), QStringLiteral("Test DGI puis Annuler"));
    for (const char *name : {"simulate-button", "prepare-live-button", "live-test-button"})
        EXPECT_FALSE(button(name)->isEnabled()) << name;
    // The form stays usable meanwhile.
    EXPECT_TRUE(findNamed(screen, "item-price-field")->isEnabled());
    EXPECT_TRUE(findNamed(screen, "add-item-button")->isEnabled());

    // Lets the action finish. The buttons of the pending invoice must then be usable at once and
    // not inherit the disabled state.
    server.answerHeld(awaiting("3100"));
    ASSERT_TRUE(waitUntil([&] { return !state()->loading(); }));
    for (const char *name : {"confirm-live-button", "cancel-pending-button"})
        EXPECT_TRUE(button(name)->isEnabled()) << name;
    EXPECT_EQ(button("confirm-live-button")->shownText(),
              QStringLiteral("Confirmer définitivement (Code MECeF/DGI)"));
}

TEST_F(InvoiceFormWorkflowTest, EachClickSendsANewIdempotencyKey)
{
    open();
    for (int i = 0; i < 2; ++i) {
        // A refusal brings back the normal buttons, so the same button can be clicked again on the
        // same form.
        server.enqueue(refused);
        run("prepare-live-button");
    }
    ASSERT_EQ(server.requests().size(), 2);
    const auto key = [&](int i) { return server.requests()[i].header("Idempotency-Key"); };
    // Stops the test when a key is missing, since the next line reads both values.
    ASSERT_TRUE(key(0) && key(1));
    EXPECT_NE(*key(0), *key(1));
}

// Leaves the form while its request is still open, then lets the server answer. Nothing may touch
// the deleted screen, and the navigator stays on the screen below.
TEST_F(InvoiceFormWorkflowTest, AClosedScreenIgnoresALateAnswerInFlight)
{
    open();
    server.enqueue(Reply::held());
    clickNamed(screen, "prepare-live-button");
    ASSERT_TRUE(server.waitForRequests(1));
    clickNamed(screen, "back-button");
    settle();
    EXPECT_TRUE(screen.isNull());
    server.answerHeld(awaiting("3100"));
    settle();
    // Closing the screen closed its service: the request was aborted.
    EXPECT_TRUE(waitUntil([&] { return server.closedConnectionCount() >= 1; }));
    EXPECT_EQ(root->depth(), 1);
}

} // namespace
