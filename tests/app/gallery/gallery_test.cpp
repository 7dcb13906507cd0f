// Renders every screen in its main states to PNG files under the build tree (gallery/), so
// that anyone can look at the interface. Each picture is also checked to be non-blank, and the
// accessibility tree of what it shows to give every control a user acts on a name to be spoken
// by.

#include "accessibility_tree.h"
#include "period_summary_answer.h"
#include "print/invoice_pdf.h"
#include "print/period_summary_pdf.h"
#include "recording_server.h"
#include "screens/clients/client_list_model.h"
#include "screens/clients/client_list_view.h"
#include "screens/clients/client_management_screen.h"
#include "screens/clients/client_management_screen_state.h"
#include "screens/home/invoice_type_selection_screen.h"
#include "screens/invoice_detail/invoice_detail_screen.h"
#include "screens/invoice_form/invoice_form_screen.h"
#include "screens/invoice_form/invoice_form_screen_state.h"
#include "screens/invoice_history/invoice_history_screen.h"
#include "screens/invoice_history/invoice_history_screen_state.h"
#include "screens/invoice_history/invoice_list_view.h"
#include "screens/login/login_screen.h"
#include "screens/login/login_screen_state.h"
#include "screens/period_summary/period_summary_screen.h"
#include "screens/period_summary/period_summary_screen_state.h"
#include "ui/assets.h"
#include "ui/launch.h"
#include "ui/navigator.h"
#include "ui/pull_refresh_area.h"
#include "widget_helpers.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Reply = RecordingServer::Reply;

// Each test gets its own window and its own server, so replies queued and requests counted in one
// test never reach another. A test queues a reply, acts on a screen, waits for the state it wants
// and calls snap, which makes the picture and runs the common checks.
class Gallery : public ::testing::Test
{
protected:
    // The assets folder is set before the first widget is built, and the output folder is made
    // here because QPixmap::save does not create missing folders.
    void SetUp() override
    {
        setAssetsFolder(QStringLiteral(FISCADESK_ASSETS_DIR));
        QDir().mkpath(QStringLiteral(FISCADESK_GALLERY_DIR));
        root = std::make_unique<Navigator>();
        // The pictures of all tests share this size unless a test resizes the window itself, as
        // InvoiceDetail does for its narrow picture.
        root->resize(1280, 720);
        root->show();
    }

    void TearDown() override
    {
        // The window and its screens go first, and settle() then runs while the server member
        // still exists, so what the screens leave behind is dealt with inside the test that caused
        // it.
        root.reset();
        settle();
    }

    // Saves the window as it looks now, with the open dialog (if any) over a scrim.
    void snap(const QString &name)
    {
        // Work still pending from the last action is let through first, otherwise the picture
        // could show the state before it.
        settle();
        QPixmap picture = root->grab();
        // grab() renders the main window only, and a dialog is a separate window, so it has to be
        // grabbed on its own and painted over the picture.
        if (QWidget *dialog = openDialog(root.get())) {
            QPainter painter(&picture);
            // Alpha 90 of 255 darkens the window by about a third and leaves it readable behind
            // the dialog.
            painter.fillRect(picture.rect(), QColor(0, 0, 0, 90));
            const QPixmap box = dialog->grab();
            // The dialog is centred: a 400 by 300 box on a 1280 by 720 picture is drawn at (440,
            // 210).
            painter.drawPixmap((picture.width() - box.width()) / 2,
                               (picture.height() - box.height()) / 2, box);
        }
        const QImage image = picture.toImage();
        EXPECT_GT(image.width(), 0);
        // Non-blank means that a pixel near the corner differs from the one in the middle, (640,
        // 360) at the usual size. A picture of one colour fails. So would a screen showing its
        // corner colour at the exact centre, which matters when a layout changes. With a dialog
        // open, the corner is scrim and the centre is dialog.
        EXPECT_NE(image.pixel(10, 10), image.pixel(image.width() / 2, image.height() / 2))
            << name.toStdString();
        // The checks are EXPECT and come before the save without stopping it, so a picture that
        // fails them is still written and can be looked at.
        EXPECT_TRUE(
            picture.save(QDir(QStringLiteral(FISCADESK_GALLERY_DIR)).filePath(name + ".png")));

        // A dialog is a window of its own, beside the main one.
        for (QWidget *window : {static_cast<QWidget *>(root.get()), openDialog(root.get())})
            if (window)
                EXPECT_EQ(unnamedControls(accessibleTree(window)).join('\n').toStdString(), "")
                    << name.toStdString();
    }

    // The fields are filled by position, so their order here must follow the declaration of
    // Session. Tests that want no session data at all use Session{} instead.
    Session session(std::optional<QString> token)
    {
        return Session{
            Json::parse(R"({"fullName": "Awa Dossou", "company": {"name": "ACME Bénin SARL",
                        "ifu": "3201234567890", "environment": "test"}})"),
            server.baseUrl(),
            std::move(token),
            QStringLiteral("https://emcf.fiscadesk.example"),
            server.baseUrl(),
            true};
    }

    // Declared before root, so it is destroyed after it: screens hold this server's address and
    // may have requests open until they are gone.
    RecordingServer server;
    std::unique_ptr<Navigator> root;
};

TEST_F(Gallery, LoginScreen)
{
    // The production address comes first and the local one second; only the local one leads to the
    // recording server.
    auto *login =
        new LoginScreen(QStringLiteral("https://emcf.fiscadesk.example"), server.baseUrl(), false);
    root->push(login);
    snap(QStringLiteral("login"));

    // Replies are queued before the click that needs them, so that the request finds one waiting.
    server.enqueue(Reply::json(401, R"({"error": "Adresse e-mail ou mot de passe incorrect."})"));
    // Without this switch the login could be sent to the production address, and the queued 401
    // would not be used.
    login->state()->selectServer(ServerMode::local);
    typeInto(login, "email-field", "awa@acme.bj");
    typeInto(login, "password-field", "secret");
    clickNamed(login, "login-button");
    ASSERT_TRUE(waitUntil([&] { return login->state()->errorMessage().has_value(); }));
    snap(QStringLiteral("login-refused"));

    // A held reply leaves the request unanswered, which keeps the screen in its loading state for
    // as long as the picture needs.
    server.enqueue(Reply::held());
    clickNamed(login, "login-button");
    // The count runs from the start of the test: the refused login was request 1, this one is
    // request 2.
    ASSERT_TRUE(server.waitForRequests(2));
    snap(QStringLiteral("login-loading"));
}

TEST_F(Gallery, LoginScreenWithAnUnusableProductionAddress)
{
    // The first argument carries a reason for refusal in place of an address. No reply is queued,
    // since the picture shows the screen as it opens and nothing is sent.
    root->push(new LoginScreen(
        UrlSetting::unusable(QStringLiteral(
            "L'adresse du serveur de production « http://192.168.1.10:8005 », donnée par le "
            "fichier /etc/fiscadesk/fiscadesk.conf, est refusée : http:// n'est permis que vers "
            "cette machine (localhost, 127.0.0.1, ::1), pour que les mots de passe ne circulent "
            "jamais en clair sur le réseau ; utilisez https://.")),
        server.baseUrl(), false));
    snap(QStringLiteral("login-unusable-production-address"));
}

TEST_F(Gallery, HomeScreen)
{
    root->push(new InvoiceTypeSelectionScreen(session(QStringLiteral("tok"))));
    root->showNotice(QStringLiteral("Bienvenue, Awa Dossou (ACME Bénin SARL)"));
    snap(QStringLiteral("home"));

    // The click only opens the dialog; nothing answers it, and TearDown closes everything.
    clickNamed(root->top(), "logout-button");
    snap(QStringLiteral("home-logout-dialog"));
}

TEST_F(Gallery, HomeScreenWithoutToken)
{
    // An empty Session holds no token. The picture shows what the screen does when client
    // management is asked for in that state, with no reply queued for it.
    root->push(new InvoiceTypeSelectionScreen(Session{}));
    clickNamed(root->top(), "client-management-button");
    snap(QStringLiteral("home-without-token"));
}

TEST_F(Gallery, ClientDirectory)
{
    // The records differ in what they leave out: the second has no ifu, the third no contact, the
    // fourth nothing but a name. The fifth has a name long enough to test how a row copes with it.
    const QByteArray clients = R"({"data": [
        {"id": 1, "name": "Société Béninoise d'Électricité", "ifu": "3202300012345", "contact": "+229 21 31 21 45",
         "address": "Avenue du Renouveau, Cotonou"},
        {"id": 2, "name": "Quincaillerie du Port", "contact": "+229 97 12 34 56"},
        {"id": 3, "name": "Awa Dossou", "ifu": "1234567890123", "address": "Porto-Novo"},
        {"id": 4, "name": "Boulangerie La Joie"},
        {"id": 5, "name": "Établissements Agossou et Fils, import-export de matériaux de construction",
         "ifu": "3201987654321", "contact": "agossou@example.bj", "address": "Zone industrielle, Parakou"}]})";
    // The caller must queue the reply first, because the screen starts loading without further
    // action. The check is EXPECT and not ASSERT, as ASSERT returns without a value and this
    // lambda returns the screen.
    const auto open = [&](bool selectionMode) {
        auto *screen =
            new ClientManagementScreen(server.baseUrl(), QStringLiteral("tok"), selectionMode);
        root->push(screen);
        EXPECT_TRUE(waitUntil([&] { return !screen->state()->loading(); }));
        return screen;
    };

    server.enqueue(Reply::json(200, clients));
    ClientManagementScreen *screen = open(false);
    screen->listView()->setFocus();
    screen->listView()->setCurrentIndex(screen->listModel()->index(0));
    snap(QStringLiteral("clients"));

    clickNamed(screen, "add-client-button");
    QWidget *dialog = openDialog(screen);
    // Two faults at once: a name made of blanks only, and an ifu of 12 digits where the sample
    // records have 13. The contact is filled in normally.
    typeInto(dialog, "client-name-field", "   ");
    typeInto(dialog, "client-ifu-field", "320230001234");
    typeInto(dialog, "client-contact-field", "+229 97 00 00 00");
    clickNamed(dialog, "save-client-button");
    snap(QStringLiteral("clients-edit-dialog-errors"));
    clickNamed(dialog, "dialog-cancel-button");
    // Lets the cancelled dialog finish closing, so that the next openDialog finds the delete
    // dialog and not this one.
    settle();

    QTest::keyClick(screen->listView(), Qt::Key_Menu);
    auto *menu = screen->findChild<QMenu *>(QStringLiteral("client-menu"));
    ASSERT_NE(menu, nullptr);
    // The entry is picked by position: the second one must open the delete dialog. If the menu is
    // reordered, this index has to follow or the picture will show something else.
    menu->actions()[1]->trigger();
    snap(QStringLiteral("clients-delete-dialog"));
    clickNamed(openDialog(screen), "dialog-cancel-button");
    settle();

    server.enqueue(Reply::json(200, R"({"data": []})"));
    typeInto(screen, "client-search-field", "zzz");
    clickNamed(screen, "client-search-button");
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->loading(); }));
    snap(QStringLiteral("clients-empty"));

    // The search text is still "zzz"; only the server's answer differs from the search before.
    server.enqueue(
        Reply::json(503, R"({"error": "Le service des clients est momentanément indisponible."})"));
    clickNamed(screen, "client-search-button");
    ASSERT_TRUE(waitUntil([&] { return screen->state()->errorMessage().has_value(); }));
    snap(QStringLiteral("clients-error"));

    server.enqueue(Reply::held());
    clickNamed(screen, "client-search-button");
    // Requests 1 to 3 were the opening load, the empty search and the failed search, so the held
    // one is the fourth.
    ASSERT_TRUE(server.waitForRequests(4));
    snap(QStringLiteral("clients-loading"));

    // The screen is removed while its last request is still unanswered. The picker opened next
    // sends a request of its own, which takes the reply queued below.
    root->pop();
    server.enqueue(Reply::json(200, clients));
    open(true);
    snap(QStringLiteral("clients-picker"));
}

// Invoices as the local server stores them: a confirmed sale with its security elements, and
// others in the states a history shows.
Json galleryInvoices()
{
    // The delimiter "json" is needed because the text contains a parenthesis followed by a quote,
    // as in "(sac de 50 kg)", which would end a plain raw string. Tests pick invoices by position:
    // 0 is the confirmed sale and 1 the unconfirmed one, both with full requests; the rest only
    // fill list rows. The sale adds up: 1300000 + 166000 + 2000 + 52500 for the articles and 13500
    // of aib make 1534000, which the two payments also total.
    return Json::parse(R"json([
    {"id": 57, "type": "FV", "status": "confirmed", "createdAt": "2026-03-12T09:41:00Z",
     "confirmedAt": "2026-03-12T09:42:10Z", "companyName": "ACME Bénin SARL", "ifu": "3201234567890",
     "dgiUid": "a1f3c9e2-5b7d-4c1e-9f2a-6d8b0e4c7a15", "estimatedTotal": 1534000, "dgiTotal": 1534000,
     "request": {"type": "FV", "ifu": "3201234567890", "operator": {"name": "Awa Dossou"},
       "items": [
         {"name": "Ciment CPJ 35 (sac de 50 kg)", "code": "CIM-35", "price": 5200, "quantity": 250, "taxGroup": "B"},
         {"name": "Fer à béton de 10 mm, barre de 12 m", "price": 4150, "quantity": 40, "taxGroup": "B", "taxSpecific": 2000},
         {"name": "Transport et livraison sur chantier, Abomey-Calavi", "price": 35000, "quantity": 1.5, "taxGroup": "A"}],
       "payment": [{"name": "VIREMENT", "amount": 1000000}, {"name": "MOBILEMONEY", "amount": 534000}],
       "client": {"name": "Société Béninoise de Construction", "ifu": "3202300012345",
                  "address": "Lot 245, Haie Vive, Cotonou", "contact": "+229 21 30 45 67"}},
     "dgiResponses": {
       "submission": {"uid": "a1f3c9e2-5b7d-4c1e-9f2a-6d8b0e4c7a15", "taa": 52500, "tab": 1466000, "aib": 13500},
       "confirmation": {"codeMECeFDGI": "TEST-K7PQ-4M2X-9RZA-LW3D", "counters": "12/57 FV", "nim": "SIM4567890",
         "dateTime": "2026-03-12T09:42:10Z", "qrCode": "F;SIM4567890;TESTK7PQ4M2X9RZALW3D;3201234567890;20260312094210"}}},
    {"id": 56, "type": "FV", "status": "awaiting_confirmation", "createdAt": "2026-03-12T08:15:00Z",
     "companyName": "ACME Bénin SARL", "ifu": "3201234567890", "dgiUid": "7c2d9a41-0e6b-4f83-b5c2-91a7d3e8f604",
     "estimatedTotal": 84500, "dgiTotal": 84500,
     "request": {"type": "FV", "operator": {"name": "Awa Dossou"},
       "items": [{"name": "Ramette papier A4", "price": 3500, "quantity": 20, "taxGroup": "B"},
                 {"name": "Cartouche d'encre noire", "price": 14500, "quantity": 1, "taxGroup": "B"}],
       "payment": [{"name": "ESPECES", "amount": 84500}]},
     "dgiResponses": {"submission": {"tab": 84500}}},
    {"id": 55, "type": "EV", "status": "cancelled", "createdAt": "2026-03-11T16:02:00Z",
     "dgiUid": "", "estimatedTotal": 2750000, "dgiTotal": null},
    {"id": 54, "type": "FA", "status": "rejected", "createdAt": "2026-03-11T11:20:00Z",
     "dgiUid": "e4b8f1c3-2a9d-4e76-8c15-3f0a6b9d2e71", "estimatedTotal": 120000, "dgiTotal": null},
    {"id": 53, "type": "FV", "status": "total_mismatch", "createdAt": "2026-03-10T14:45:00Z",
     "dgiUid": "0f5e2c8a-7b1d-4a39-9e64-c2d8b5a1f073", "estimatedTotal": 45999, "dgiTotal": 46000},
    {"id": 52, "type": "EA", "status": "confirmed", "createdAt": "2026-03-09T10:05:00Z",
     "dgiUid": "5a9c3e7f-1b2d-4c8e-a6f0-9d3b7e2c5a18", "estimatedTotal": 310000, "dgiTotal": 310000},
    {"id": 51, "type": "FV", "status": "request_failed", "createdAt": "2026-03-08T17:30:00Z",
     "estimatedTotal": 9800}])json");
}

TEST_F(Gallery, InvoiceHistory)
{
    // Seven invoices are sent, but the pagination speaks of 27 over two pages, and that is what
    // makes the load-more button available.
    const QByteArray firstPage = QByteArray::fromStdString(
        Json{{"data", galleryInvoices()},
             {"pagination", {{"page", 1}, {"perPage", 20}, {"total", 27}, {"totalPages", 2}}}}
            .dump());
    server.enqueue(Reply::json(200, firstPage));
    auto *screen = new InvoiceHistoryScreen(session(QStringLiteral("tok")).user, server.baseUrl(),
                                            QStringLiteral("tok"));
    root->push(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->loading(); }));
    snap(QStringLiteral("history"));

    server.enqueue(Reply::held());
    screen->findChild<QPushButton *>(QStringLiteral("load-more-button"))->click();
    ASSERT_TRUE(server.waitForRequests(2));
    QScrollBar *bar = screen->listColumn()->verticalScrollBar();
    // The list is scrolled to its end, where the effect of loading more can be seen.
    bar->setValue(bar->maximum());
    snap(QStringLiteral("history-loading-more"));

    // A filter chosen meanwhile drops the page on its way.
    server.enqueue(Reply::json(
        200,
        R"({"data": [], "pagination": {"page": 1, "perPage": 20, "total": 0, "totalPages": 0}})"));
    screen->findChild<QPushButton *>(QStringLiteral("status-chip-cancelled"))->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->loading(); }));
    // The page request abandoned by the filter must not surface as an error on the new list.
    ASSERT_FALSE(screen->state()->errorMessage());
    // Closes the connection of the held page request, which is never answered, before the
    // following replies are used.
    server.dropConnections();
    snap(QStringLiteral("history-empty"));

    server.enqueue(Reply::json(
        503, R"({"error": "Le service des factures est momentanément indisponible."})"));
    screen->findChild<QPushButton *>(QStringLiteral("status-chip-confirmed"))->click();
    ASSERT_TRUE(waitUntil([&] { return screen->state()->errorMessage().has_value(); }));
    snap(QStringLiteral("history-error"));

    // Nothing waits for the request here: the picture depends on the screen having turned to
    // loading by the time snap has settled.
    server.enqueue(Reply::held());
    clickNamed(screen, "retry-button");
    snap(QStringLiteral("history-loading"));
}

TEST_F(Gallery, InvoiceDetail)
{
    const Json invoices = galleryInvoices();
    const Json user = session(QStringLiteral("tok")).user;
    // Opening a detail sends no request, as it works from the invoice it is given. That is why the
    // confirmation further down is awaited as request 1.
    const auto detail = [&](const Json &invoice) {
        return new InvoiceDetailScreen(invoice, user, server.baseUrl(), QStringLiteral("tok"));
    };
    // An empty screen stays at the bottom of the stack, and each detail is popped back to it
    // before the next is pushed.
    root->push(new Screen);
    root->push(detail(invoices[0]));
    snap(QStringLiteral("detail"));
    auto *scroll = root->top()->findChild<QScrollArea *>();
    QWidget *articles = root->top()->findChild<QWidget *>(QStringLiteral("items-section"));
    // mapTo gives the section's position within the scrolled content, and 16 pixels are kept above
    // it: a section at y 500 puts the scroll bar at 484.
    scroll->verticalScrollBar()->setValue(articles->mapTo(scroll->widget(), QPoint()).y() - 16);
    snap(QStringLiteral("detail-articles"));
    scroll->ensureWidgetVisible(
        root->top()->findChild<QWidget *>(QStringLiteral("invoice-qr-code")));
    snap(QStringLiteral("detail-qr-code"));

    root->pop();
    root->push(detail(invoices[1]));
    snap(QStringLiteral("detail-unconfirmed"));
    clickNamed(root->top(), "confirm-invoice-button");
    snap(QStringLiteral("detail-confirm-dialog"));
    // The dialog that was pictured is dismissed without confirming. The button is clicked again
    // below to open a fresh one, whose confirmation meets the held reply.
    openDialog(root.get())->close();
    server.enqueue(Reply::held());
    clickNamed(root->top(), "confirm-invoice-button");
    clickNamed(openDialog(root.get()), "confirm-live-dialog-button");
    ASSERT_TRUE(server.waitForRequests(1));
    snap(QStringLiteral("detail-confirming"));
    // Answers the request held since the confirming picture, so one request gives both the waiting
    // state and the failed one.
    server.answerHeld(Reply::json(
        504, R"({"error": "La DGI n'a pas répondu à temps : la confirmation est à vérifier."})"));
    // isHidden() looks at the box's own flag, so the wait ends once the screen shows it, even if
    // it is scrolled out of view. The box must exist from the start, since the pointer is not
    // checked.
    ASSERT_TRUE(waitUntil(
        [&] { return !root->top()->findChild<QWidget *>("detail-error-box")->isHidden(); }));
    snap(QStringLiteral("detail-confirmation-failed"));

    root->pop();
    // A changed copy of the same sale, with 534000 of its 1534000 credited, which leaves 1000000.
    Json credited = invoices[0];
    credited["creditedTotal"] = 534000;
    root->push(detail(credited));
    snap(QStringLiteral("detail-credited"));

    root->pop();
    // Resized between the pop and the push, so the detail is laid out at the narrow width from the
    // start. The window belongs to this test alone, so the size need not be restored.
    root->resize(640, 900);
    root->push(detail(invoices[0]));
    snap(QStringLiteral("detail-narrow"));
}

// A single form is taken through its whole life, and each step starts from the state the previous
// one left: rule messages, simulation, preparation, confirmation, mismatch, cancellation, lost
// connection. Moving or removing a step changes the pictures after it.
TEST_F(Gallery, InvoiceForm)
{
    const Session who = session(QStringLiteral("tok"));
    root->push(new Screen);
    auto *form = new InvoiceFormScreen(QStringLiteral("FV"), who.user, server.baseUrl(), who.token);
    root->push(form);
    // Settling comes first because new content changes the scroll range, and the maximum read
    // before that would stop short of the end.
    const auto scrollToEnd = [form] {
        settle();
        QScrollBar *bar = form->findChild<QScrollArea *>()->verticalScrollBar();
        bar->setValue(bar->maximum());
    };
    // For steps that finish on their own. A held reply would keep this waiting until it fails, so
    // those steps click and then use waitForRequests. An ASSERT failing in here leaves only the
    // lambda, and the test goes on.
    const auto run = [form](const char *button) {
        clickNamed(form, QString::fromLatin1(button));
        ASSERT_TRUE(waitUntil([form] { return !form->state()->loading(); }));
    };
    // The two articles come to 76775, the total used in the replies below: 5500 × 12 is 66000, and
    // 4250 × 2.5 is 10625, plus 150 of specific tax.
    typeInto(form, "item-name-field", QStringLiteral("Ciment CPJ 45 (sac de 50 kg)"));
    typeInto(form, "item-price-field", QStringLiteral("5,500"));
    typeInto(form, "item-quantity-field", QStringLiteral("12"));
    clickNamed(form, "add-item-button");
    // Cards are numbered from 0. The search has to start at the second card, as both cards hold
    // fields with the same names.
    QWidget *second = form->findChild<QWidget *>(QStringLiteral("item-card-1"));
    typeInto(second, "item-name-field", QStringLiteral("Fer à béton 10 mm"));
    typeInto(second, "item-price-field", QStringLiteral("4,250"));
    typeInto(second, "item-quantity-field", QStringLiteral("2.5"));
    typeInto(second, "item-tax-specific-field", QStringLiteral("150"));
    snap(QStringLiteral("form"));

    typeInto(form, "client-name-field", QStringLiteral("Société Béninoise de Construction"));
    // Emptying the operator's name makes the simulation stop at the rule messages. The name is
    // typed again after the picture so that the next simulation can succeed.
    typeInto(form, "operator-name-field", QString());
    clickNamed(form, "simulate-button");
    form->findChild<QScrollArea *>()->ensureWidgetVisible(
        form->findChild<QWidget *>(QStringLiteral("operator-name-field")));
    snap(QStringLiteral("form-rule-messages"));
    typeInto(form, "operator-name-field", QStringLiteral("Awa Dossou"));

    // No reply is queued, because simulating sends nothing: the preparation below is awaited as
    // request 1.
    run("simulate-button");
    scrollToEnd();
    snap(QStringLiteral("form-simulated"));
    clickNamed(form, "show-json-button");
    snap(QStringLiteral("form-json-view"));
    if (QWidget *json = openDialog(root.get()))
        json->close();

    server.enqueue(Reply::held());
    clickNamed(form, "prepare-live-button");
    ASSERT_TRUE(server.waitForRequests(1));
    scrollToEnd();
    snap(QStringLiteral("form-preparing"));
    // The held preparation is answered with its pending state, which makes the confirm button
    // usable for the next picture.
    server.answerHeld(Reply::json(202, R"({"status": "awaiting_confirmation", "id": 58,
        "dgiUid": "a1f3c9e2-5b7d-4c1e-9f2a-6d8b0e4c7a15", "estimatedTotal": 76775,
        "dgiTotal": 76775})"));
    ASSERT_TRUE(waitUntil([form] { return !form->state()->loading(); }));
    scrollToEnd();
    snap(QStringLiteral("form-pending"));
    clickNamed(form, "confirm-live-button");
    snap(QStringLiteral("form-confirm-dialog"));
    if (QWidget *dialog = openDialog(root.get()))
        dialog->close();

    server.enqueue(Reply::json(
        200, R"({"status": "confirmed", "dgiUid": "a1f3c9e2-5b7d-4c1e-9f2a-6d8b0e4c7a15",
        "dgiResponses": {"confirmation": {"codeMECeFDGI": "TEST-K7PQ-4M2X-9RZA-LW3D",
        "counters": "13/58 FV", "nim": "SIM4567890",
        "qrCode": "F;SIM4567890;TESTK7PQ4M2X9RZALW3D;3201234567890;20260312094210"}}})"));
    // The dialog closed above has to be gone before the confirmation starts, or snap would paint
    // it over the result.
    settle();
    // The confirmation is started directly on the state, without the dialog, and takes the reply
    // queued above.
    launch(form->state()->handleConfirmLive());
    ASSERT_TRUE(waitUntil([form] { return !form->state()->loading(); }));
    scrollToEnd();
    snap(QStringLiteral("form-confirmed"));

    // The totals differ by 425, 76775 against 77200, and the reconciliation lists the reasons to
    // be shown.
    server.enqueue(Reply::json(202, R"({"status": "total_mismatch", "id": 59,
        "dgiUid": "0f5e2c8a-7b1d-4a39-9e64-c2d8b5a1f073", "estimatedTotal": 76775, "dgiTotal": 77200,
        "reconciliation": {"mismatches": ["Total : 76 775 en local, 77 200 selon la DGI",
        "Groupe B : taxe spécifique 150 non reconnue"]
}
})"));
    run("prepare-live-button");
    scrollToEnd();
    snap(QStringLiteral("form-mismatch"));

    server.enqueue(Reply::json(200, R"({"status": "cancelled"})"));
    run("cancel-pending-button");
    scrollToEnd();
    snap(QStringLiteral("form-cancelled"));

    // One click has three lost connections waiting for it, so that an attempt made again after the
    // first failure meets the same end.
    server.enqueue(Reply::dropped());
    server.enqueue(Reply::dropped());
    server.enqueue(Reply::dropped());
    run("prepare-live-button");
    scrollToEnd();
    snap(QStringLiteral("form-error"));
}

TEST_F(Gallery, CreditNoteForm)
{
    const Session who = session(QStringLiteral("tok"));
    root->push(new Screen);
    root->push(new InvoiceFormScreen(QStringLiteral("EA"), who.user, server.baseUrl(), who.token));
    // The reference typed by hand is the code of the confirmed sale in galleryInvoices, the
    // invoice used for the second picture.
    typeInto(root->top(), "reference-field", QStringLiteral("TEST-K7PQ-4M2X-9RZA-LW3D"));
    snap(QStringLiteral("form-credit-note"));

    // A credit note started from the detail of the sale it corrects.
    root->pop();
    root->push(new InvoiceDetailScreen(galleryInvoices()[0], who.user, server.baseUrl(),
                                       QStringLiteral("tok")));
    // The click puts a form on top of the detail, so the picture is of that form and not of the
    // screen pushed here.
    clickNamed(root->top(), "create-credit-note-button");
    snap(QStringLiteral("form-credit-note-of-sale"));
}

// Draws the first page of `pdf` as the gallery's picture `name`, as pdftoppm draws it.
void snapFirstPage(const QByteArray &pdf, const QString &name)
{
    // The folder and the PDF in it are deleted on return, so pdftoppm has to be done before this
    // function ends.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("document.pdf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    // Closing flushes the content to disk before another program reads it.
    file.close();
    // No extension is given: with -singlefile, pdftoppm adds ".png" to this name itself, hence the
    // name read back at the end.
    const QString picture = QDir(QStringLiteral(FISCADESK_GALLERY_DIR)).filePath(name);
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"),
                    QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                    QStringLiteral("1"), QStringLiteral("-singlefile"), file.fileName(), picture});
    // Also false when the program cannot be started, for instance because it is not installed, and
    // not only after 30 seconds.
    ASSERT_TRUE(pdftoppm.waitForFinished(30000));
    EXPECT_EQ(pdftoppm.exitCode(), 0) << pdftoppm.readAllStandardError().toStdString();
    EXPECT_FALSE(QImage(picture + QStringLiteral(".png")).isNull());
}

TEST_F(Gallery, Printout)
{
    // The confirmed sale is used because it has the security elements that a printout carries.
    snapFirstPage(buildInvoicePdf(galleryInvoices()[0]), QStringLiteral("printout"));
}

TEST_F(Gallery, InvoiceHistoryWithSearchPeriodAndExport)
{
    const QByteArray firstPage = QByteArray::fromStdString(
        Json{{"data", galleryInvoices()},
             {"pagination", {{"page", 1}, {"perPage", 20}, {"total", 27}, {"totalPages", 2}}}}
            .dump());
    server.enqueue(Reply::json(200, firstPage));
    root->push(new Screen);
    // The features are switched on here; the screen in InvoiceHistory is built without this
    // argument.
    auto *screen =
        new InvoiceHistoryScreen(session(QStringLiteral("tok")).user, server.baseUrl(),
                                 QStringLiteral("tok"), ServerFeatures{true, true, true, true});
    root->push(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->loading(); }));
    snap(QStringLiteral("history-filters"));

    typeInto(screen, "invoice-search-field", QStringLiteral("Épicerie"));
    server.enqueue(Reply::json(200, firstPage));
    auto *period = screen->findChild<QComboBox *>(QStringLiteral("period-choice"));
    period->setCurrentIndex(2);
    // QComboBox emits activated only for a choice made by the user, and setCurrentIndex is not
    // one, so the signal is sent by hand.
    emit period->activated(2);
    // Both conditions are needed: right after the choice, loading could still be false because the
    // request has not begun. Request 1 was the opening load.
    ASSERT_TRUE(
        waitUntil([&] { return server.requests().size() == 2 && !screen->state()->loading(); }));
    snap(QStringLiteral("history-filters-last-month"));

    period->setCurrentIndex(3);
    // The fourth choice asks for dates in a dialog, so no reply is queued for it.
    emit period->activated(3);
    ASSERT_TRUE(waitUntil([&] { return openDialog(screen) != nullptr; }));
    snap(QStringLiteral("history-period-dialog"));
    openDialog(screen)->close();
    settle();

    QTemporaryDir folder;
    // The reply is begun and never completed, which keeps the export running. It contains 13 line
    // ends, and without the header's own that makes the 12 awaited below.
    server.enqueue(Reply::started("text/csv; charset=utf-8", 100000,
                                  "\xEF\xBB\xBF\"Date\"\r\n" + QByteArray(12, '\n')));
    clickNamed(screen, "export-csv-button");
    auto *dialog = screen->findChild<QFileDialog *>(QStringLiteral("export-csv-dialog"));
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(folder.filePath(QStringLiteral("factures.csv")));
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(waitUntil([&] { return screen->state()->invoiceExport()->written() == 12; }));
    snap(QStringLiteral("history-exporting"));
    clickNamed(screen, "cancel-export-button");
    // The export must have stopped before the test body ends, because the temporary folder it
    // writes to is deleted then.
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->invoiceExport()->running(); }));
    snap(QStringLiteral("history-export-cancelled"));
}

TEST_F(Gallery, PeriodSummary)
{
    server.enqueue(Reply::json(200, QByteArray::fromStdString(periodSummaryAnswer().dump())));
    root->push(new Screen);
    auto *screen = new PeriodSummaryScreen(session(QStringLiteral("tok")).user, server.baseUrl(),
                                           QStringLiteral("tok"),
                                           DatePeriod{QDate(2024, 3, 1), QDate(2024, 3, 31)});
    root->push(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->loading(); }));
    snap(QStringLiteral("period-summary"));
    // The printout is built from the summary the screen has just loaded. summary() is
    // dereferenced, so this may only run after a successful load.
    snapFirstPage(buildPeriodSummaryPdf(*screen->state()->summary(), screen->state()->periodTitle(),
                                        session(QStringLiteral("tok")).user),
                  QStringLiteral("period-summary-printout"));

    root->pop();
    // The status is 200 but the body lacks the figures of a summary, which the screen has to
    // report as an error.
    server.enqueue(Reply::json(200, R"({"types": {}})"));
    // The pop has taken the first screen away, so the pointer is set to the new one before
    // anything uses it.
    screen = new PeriodSummaryScreen(session(QStringLiteral("tok")).user, server.baseUrl(),
                                     QStringLiteral("tok"), std::nullopt);
    root->push(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->loading(); }));
    snap(QStringLiteral("period-summary-error"));
}

} // namespace
