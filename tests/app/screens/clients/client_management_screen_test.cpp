// The client directory and the saved-client picker, driven through their widgets against the
// loopback recording server.

#include "accessibility_tree.h"
#include "await_task.h"
#include "recording_server.h"
#include "screens/clients/client_list_model.h"
#include "screens/clients/client_list_view.h"
#include "screens/clients/client_management_screen.h"
#include "screens/clients/client_management_screen_state.h"
#include "screens/home/invoice_type_selection_screen.h"
#include "ui/launch.h"
#include "ui/navigator.h"
#include "ui/text_field.h"
#include "ui/title_bar.h"
#include "widget_helpers.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using Reply = RecordingServer::Reply;

// Wraps an array in the object the list endpoint answers with. `data` is pasted in as it stands,
// so it has to be valid JSON already.
Reply clientList(const QByteArray &data) { return Reply::json(200, R"({"data": )" + data + "}"); }

// One record has a numeric id and every field, the other a text id and only a name. Their rows are
// identified as "client-7" and "client-b-8".
const QByteArray twoClients =
    R"([{"id": 7, "name": "Société Béninoise d'Électricité", "ifu": "1234567890123",
    "contact": "+229 97 00 00 00", "address": "Cotonou", "createdAt": "2026-01-02"},
    {"id": "b-8", "name": "Awa Dossou"}])";

// Each test queues the server's replies, acts on the widgets, then checks the recorded requests
// and what the screen shows. Replies are used up in the order queued, so a reply has to be queued
// before the action that sends its request. The navigator owns the screens; `screen` only watches
// one of them.
class ClientManagementTest : public ::testing::Test
{
protected:
    // Builds a new window with the directory on it and returns once its first load has ended. The
    // load starts without any user action, which is why its reply is queued first. A test may call
    // this repeatedly: the new navigator replaces the old one and destroys its screens.
    void open(bool selectionMode, Reply firstList)
    {
        server.enqueue(std::move(firstList));
        root = std::make_unique<Navigator>();
        // A fixed size gives the rows real rectangles, which the mouse clicks depend on.
        root->resize(1000, 700);
        // Leaves something beneath the directory, so that going back or choosing a client can
        // close it.
        root->push(new BottomScreen);
        screen = new ClientManagementScreen(server.baseUrl(), QStringLiteral("tok"), selectionMode);
        // The task ends only when the picker closes, so it is kept here for the test to await
        // later.
        if (selectionMode)
            picked = root->pushForResult(screen);
        else
            root->push(screen);
        root->show();
        // A fatal failure inside a helper leaves only the helper; the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return !screen->state()->loading(); }));
    }

    void TearDown() override
    {
        // The window goes first and pending events are then handled while the server still exists,
        // so late work of the closed screen is done within this test and not in the next one.
        root.reset();
        settle();
    }

    QStackedWidget *pages() const { return screen->findChild<QStackedWidget *>(); }
    // The result is invalid when no row has this identifier. An index goes stale when the list is
    // reloaded, so it is looked up again each time.
    QModelIndex row(const QString &identifier) const
    {
        return screen->listModel()->indexOfIdentifier(identifier);
    }
    // `at` is a point in the viewport's coordinates; without it the click lands in the middle of
    // the row.
    void clickRow(const QModelIndex &index, std::optional<QPoint> at = std::nullopt)
    {
        ClientListView *view = screen->listView();
        // An item view receives its mouse events on the viewport, not on the view itself.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          at.value_or(view->visualRect(index).center()));
    }
    QMenu *openMenu(const QString &identifier)
    {
        const QModelIndex index = row(identifier);
        // Clicks the part of the row that holds the menu button. A click elsewhere on the row
        // would be an ordinary click on the client.
        clickRow(index, screen->listView()->menuButtonRect(index).center());
        return screen->findChild<QMenu *>(QStringLiteral("client-menu"));
    }
    // Opens the row's menu with its button and triggers its action number `action`.
    bool chooseFromMenu(const QString &identifier, int action)
    {
        QMenu *menu = openMenu(identifier);
        // Returns false when the menu is missing or too short, so the test fails at its own
        // assertion instead of reading past the end of the actions.
        if (!menu || menu->actions().size() <= action)
            return false;
        menu->actions()[action]->trigger();
        settle();
        return true;
    }
    // Null when no dialog is open, which the tests also use to check that one has closed.
    QDialog *dialog() const { return qobject_cast<QDialog *>(openDialog(screen)); }
    bool showsList() const { return pages()->currentWidget() == screen->listView(); }
    // The text counts only if its label is on the page now in front. A message left on a hidden
    // page gives an empty string, just as a missing label does.
    QString shownText(const char *name) const
    {
        auto *label = screen->findChild<QLabel *>(QString::fromLatin1(name));
        return label && pages()->currentWidget()->isAncestorOf(label) ? label->text() : QString();
    }
    // Fills the open edit dialog and clicks "Enregistrer".
    void fillAndSave(const QString &name, const QString &ifu, const QString &contact = {},
                     const QString &address = {})
    {
        // Overwrites all four fields, so a contact or address that is left out is sent empty.
        QDialog *edit = dialog();
        ASSERT_NE(edit, nullptr);
        typeInto(edit, "client-name-field", name);
        typeInto(edit, "client-ifu-field", ifu);
        typeInto(edit, "client-contact-field", contact);
        typeInto(edit, "client-address-field", address);
        clickNamed(edit, "save-client-button");
        settle();
    }

    // A bottom screen for the directory to be pushed on.
    class BottomScreen : public Screen
    {};

    // Declared first and therefore destroyed last, so it outlives the window that sends requests
    // to it.
    RecordingServer server;
    std::unique_ptr<Navigator> root;
    // Becomes null when the navigator deletes the screen, which is how the tests see that it
    // closed.
    QPointer<ClientManagementScreen> screen;
    // Filled only in selection mode. It holds the client chosen, or no value when the user went
    // back.
    std::optional<QCoro::Task<std::optional<Json>>> picked;
};

TEST_F(ClientManagementTest, DirectoryListsRowsWithTheirSecondLineInTheOrderReceived)
{
    // Seven entries, of which five become rows: the number and the bare text are skipped because
    // they are not objects, while a record with nothing but an id is kept with an empty name. The
    // third IFU arrives as a number and must still be shown with all 13 digits.
    open(false, clientList(R"([{"id": 1, "name": "Seul"},
        {"id": 2, "name": "Sans contact", "ifu": "1234567890123", "address": "Porto-Novo"},
        {"id": 3, "name": "Tout", "ifu": 3201234567890, "contact": "+229 97", "address": "Parakou"},
        {"id": 4, "name": "Vides", "ifu": "", "contact": " ", "address": null},
        {"id": 5}, 12, "texte"])"));
    EXPECT_EQ(screen->findChild<TitleBar *>()->title(), "Gestion des clients");
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, "/api/v1/clients");
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer tok");
    ASSERT_TRUE(showsList());

    // The summary joins the IFU, contact and address that are present with " · ". Empty and null
    // values are left out, but a contact of one space is not empty, so client-4's summary is that
    // space.
    const struct
    {
        const char *id;
        const char *name;
        const char *summary;
    } rows[] = {
        {"client-1", "Seul", ""},
        {"client-2", "Sans contact", "1234567890123 · Porto-Novo"},
        {"client-3", "Tout", "3201234567890 · +229 97 · Parakou"},
        {"client-4", "Vides", " "},
        {"client-5", "", ""},
    };
    ClientListModel *model = screen->listModel();
    ASSERT_EQ(model->rowCount(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(rows[i].id);
        const QModelIndex index = model->index(i);
        EXPECT_EQ(index.data(ClientListModel::IdentifierRole).toString(), rows[i].id);
        EXPECT_EQ(index.data().toString(), QString::fromUtf8(rows[i].name));
        EXPECT_EQ(index.data(ClientListModel::SummaryRole).toString(),
                  QString::fromUtf8(rows[i].summary));
    }
    // Screen readers get the name and the summary in one text, and the name alone, without a
    // trailing comma, when there is no summary.
    EXPECT_EQ(model->index(1).data(Qt::AccessibleTextRole).toString(),
              "Sans contact, 1234567890123 · Porto-Novo");
    EXPECT_EQ(model->index(0).data(Qt::AccessibleTextRole).toString(), "Seul");
    // Automation finds a row from outside the program by its identifier.
    const std::vector<AccessibleNode> tree = accessibleTree(screen);
    const AccessibleNode *row =
        findAccessible(tree, QAccessible::ListItem, "Tout, 3201234567890 · +229 97 · Parakou");
    // Fatal, since the description is read through this pointer.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->description, "client-3");

    // The last row can be scrolled clear of the floating add button.
    auto *add = findNamed<QPushButton>(screen, "add-client-button");
    ASSERT_NE(add, nullptr);
    ClientListView *view = screen->listView();
    view->scrollToBottom();
    settle();
    // visualRect() is relative to the viewport, so the rectangle is moved into the screen's
    // coordinates before it is compared with the button's position.
    const QRect last =
        view->visualRect(model->index(4)).translated(view->viewport()->mapTo(screen, QPoint()));
    EXPECT_LT(last.bottom(), add->geometry().top());
}

TEST_F(ClientManagementTest, SearchRunsOnEnterOrTheArrowOnlyAndEmptyResultsSayHowMany)
{
    open(false, clientList("[]"));
    EXPECT_EQ(shownText("client-list-empty"), "Aucun client enregistré.");
    EXPECT_EQ(findNamed<QLineEdit>(screen, "client-search-field")->accessibleName(),
              "Rechercher un client");

    typeInto(screen, "client-search-field", "  électricité ");
    settle();
    // The one request is the load made on opening.
    EXPECT_EQ(server.requests().size(), 1) << "typing alone does not search";

    server.enqueue(clientList(twoClients));
    QTest::keyClick(findNamed<QLineEdit>(screen, "client-search-field"), Qt::Key_Return);
    // Checked without waiting: the loading state must begin with the key press itself, before any
    // answer can arrive.
    EXPECT_TRUE(screen->state()->loading());
    EXPECT_NE(pages()->currentWidget()->findChild<QWidget *>("progress-ring"), nullptr);
    ASSERT_TRUE(waitUntil([&] { return showsList(); }));
    // The spaces around the word are trimmed, and each é is sent as its two UTF-8 bytes, %C3%A9.
    EXPECT_EQ(server.requests()[1].target, "/api/v1/clients?q=%C3%A9lectricit%C3%A9");

    server.enqueue(clientList("[]"));
    // Blank text trims to nothing, so the request carries no q parameter at all and loads the
    // whole directory.
    typeInto(screen, "client-search-field", "   ");
    clickNamed(screen, "client-search-button");
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->loading(); }));
    EXPECT_EQ(server.requests()[2].target, "/api/v1/clients");
    EXPECT_EQ(shownText("client-list-empty"), "Aucun client enregistré.");
}

TEST_F(ClientManagementTest, LoadFailuresShowTheirMessageAndRetryLoadsAgain)
{
    // An error message sent by the server is shown as it is. An answer with status 200 but an
    // unusable body gets the screen's own prefix, followed by what was wrong with it.
    const struct
    {
        Reply reply;
        const char *message;
    } cases[] = {
        {Reply::json(500, R"({"error": {"message": "Base indisponible."}})"), "Base indisponible."},
        {Reply::json(200, R"({"clients": []})"),
         "Impossible de charger les clients : Liste des clients invalide."},
        {Reply::json(200, "[]"),
         "Impossible de charger les clients : La réponse du serveur doit être un objet JSON."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        open(false, c.reply);
        EXPECT_EQ(shownText("client-list-error"), QString::fromUtf8(c.message));
        // The retry sends its request on the click, so its reply has to be waiting already.
        server.enqueue(clientList(twoClients));
        clickNamed(screen, "retry-button");
        ASSERT_TRUE(waitUntil([&] { return showsList(); }));
        EXPECT_EQ(screen->listModel()->rowCount(), 2);
    }

    // No answer at all: the prefix and the transport failure's text.
    server.enqueue(Reply::dropped());
    // With the one that open() adds, three dropped connections are queued, enough for an HTTP
    // client that tries again before it reports the failure.
    server.enqueue(Reply::dropped());
    open(false, Reply::dropped());
    EXPECT_TRUE(shownText("client-list-error").startsWith("Impossible de charger les clients : "));
    // The transport's wording isn't fixed, so the test only asks that something follows the
    // prefix.
    EXPECT_GT(shownText("client-list-error").size(),
              QString("Impossible de charger les clients : ").size());
}

TEST_F(ClientManagementTest, SaveRulesAreCheckedOnlyOnSaveAndNothingIsSentWhileOneFails)
{
    open(false, clientList("[]"));
    clickNamed(screen, "add-client-button");
    settle();
    QDialog *edit = dialog();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->windowTitle(), "Ajouter un client");
    const auto buttons = edit->findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), "Annuler");
    EXPECT_EQ(buttons[1]->text(), "Enregistrer");
    auto *ifu = findNamed<QLineEdit>(edit, "client-ifu-field");
    // The field itself limits the length to 13, so the rule on save only has to deal with too few
    // characters or with wrong ones.
    EXPECT_EQ(ifu->maxLength(), 13);

    // A null error means that the field must show none. The first case shows that an empty IFU is
    // accepted. The fifth has 13 characters, but one is a leading space: the IFU is not trimmed
    // into validity.
    const struct
    {
        const char *name;
        const char *ifu;
        const char *nameError;
        const char *ifuError;
    } cases[] = {
        {"   ", "", "Le nom est requis.", nullptr},
        {"ACME", "123456789012", nullptr, "IFU invalide."},
        {"ACME", "123456789012A", nullptr, "IFU invalide."},
        {"ACME", "             ", nullptr, "IFU invalide."},
        {"ACME", " 123456789012", nullptr, "IFU invalide."},
        {"", "12", "Le nom est requis.", "IFU invalide."},
    };
    // Finds a field by the object name of its inner line edit. `edit` is captured by reference, so
    // after each round the lambda searches the newly opened dialog and not the closed one.
    const auto errorOf = [&](const char *field) {
        for (TextField *input : edit->findChildren<TextField *>())
            if (input->lineEdit()->objectName() == QLatin1String(field))
                return input->errorText();
        return std::optional<QString>();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "|" + c.ifu);
        typeInto(edit, "client-name-field", QString::fromUtf8(c.name));
        typeInto(edit, "client-ifu-field", QString::fromUtf8(c.ifu));
        // The invalid values are already typed at this point, so an error here would mean that
        // typing alone runs the rules.
        EXPECT_FALSE(errorOf("client-name-field").has_value()) << "rules run only on save";
        clickNamed(edit, "save-client-button");
        settle();
        // Comparing the pointers shows that the very same dialog is still there, not that it
        // closed and another one opened.
        ASSERT_EQ(dialog(), edit) << "the dialog stays open";
        EXPECT_EQ(errorOf("client-name-field"),
                  c.nameError ? std::optional(QString::fromUtf8(c.nameError)) : std::nullopt);
        EXPECT_EQ(errorOf("client-ifu-field"),
                  c.ifuError ? std::optional(QString::fromUtf8(c.ifuError)) : std::nullopt);
        // The next attempt starts from clean fields.
        typeInto(edit, "client-name-field", "x");
        typeInto(edit, "client-ifu-field", "");
        clickNamed(edit, "dialog-cancel-button");
        settle();
        clickNamed(screen, "add-client-button");
        settle();
        // The cancelled dialog is gone, so the pointer has to be fetched again before the next
        // case uses it.
        edit = dialog();
        ASSERT_NE(edit, nullptr);
    }
    // Still only the load made on opening: none of the refused saves reached the server.
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(ClientManagementTest, AddSendsTrimmedFieldsWithoutIdThenReloads)
{
    open(false, clientList("[]"));
    clickNamed(screen, "add-client-button");
    settle();
    // Two replies, in the order they are needed: the first answers the save and the second the
    // reload that follows it.
    server.enqueue(Reply::json(201, R"({"id": 9, "name": "ACME"})"));
    server.enqueue(clientList(R"([{"id": 9, "name": "ACME"}])"));
    fillAndSave("  ACME  ", "", " +229 97 ", "\tCotonou ");
    // An empty directory shows a message in place of the list, so the list coming into view proves
    // that the reload has arrived.
    ASSERT_TRUE(waitUntil([&] { return showsList(); }));
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests()[1].method, "POST");
    EXPECT_EQ(server.requests()[1].target, "/api/v1/clients");
    // Compared as text and not as parsed JSON, which also fixes the order of the keys and the
    // absence of an id. The empty IFU is sent as an empty string and not left out.
    EXPECT_EQ(server.requests()[1].body,
              R"({"name":"ACME","ifu":"","contact":"+229 97","address":"Cotonou"})");
    EXPECT_EQ(server.requests()[2].method, "GET");
    EXPECT_FALSE(root->isNoticeVisible()) << "a success shows no notice";
    EXPECT_TRUE(row("client-9").isValid());
}

TEST_F(ClientManagementTest, EditFillsTheDialogAndSendsTheIdAndTheSearchIsKeptOnReload)
{
    open(false, clientList(twoClients));
    server.enqueue(clientList(twoClients));
    typeInto(screen, "client-search-field", "élec");
    // Key_Enter is the key of the numeric keypad; the search test above uses Key_Return, and both
    // must search.
    QTest::keyClick(findNamed<QLineEdit>(screen, "client-search-field"), Qt::Key_Enter);
    // The list was already in view before the search, so waiting for the list alone would not show
    // that the request was sent.
    ASSERT_TRUE(server.waitForRequests(2));
    ASSERT_TRUE(waitUntil([&] { return showsList(); }));

    QMenu *menu = openMenu("client-7");
    ASSERT_NE(menu, nullptr);
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Modifier");
    EXPECT_EQ(actions[1]->text(), "Supprimer");
    actions[0]->trigger();
    settle();
    QDialog *edit = dialog();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->windowTitle(), "Modifier le client");
    EXPECT_EQ(findNamed<QLineEdit>(edit, "client-name-field")->text(),
              "Société Béninoise d'Électricité");
    EXPECT_EQ(findNamed<QLineEdit>(edit, "client-ifu-field")->text(), "1234567890123");
    EXPECT_EQ(findNamed<QLineEdit>(edit, "client-contact-field")->text(), "+229 97 00 00 00");
    EXPECT_EQ(findNamed<QLineEdit>(edit, "client-address-field")->text(), "Cotonou");

    server.enqueue(Reply::json(200, R"({"id": 7})"));
    server.enqueue(clientList(twoClients));
    typeInto(edit, "client-contact-field", "+229 61 11 11 11");
    clickNamed(edit, "save-client-button");
    // The four requests are the first load, the search, the save and the reload.
    ASSERT_TRUE(server.waitForRequests(4));
    EXPECT_EQ(server.requests()[2].method, "PUT");
    // The URL takes the record's own id, without the "client-" prefix of the row's identifier.
    EXPECT_EQ(server.requests()[2].target, "/api/v1/clients/7");
    EXPECT_EQ(Json::parse(server.requests()[2].body.toStdString())["contact"], "+229 61 11 11 11");
    // The reload repeats the current search, so the user returns to the same filtered list.
    EXPECT_EQ(server.requests()[3].target, "/api/v1/clients?q=%C3%A9lec");
}

TEST_F(ClientManagementTest, DeleteAsksFirstAndReloadsOnlyAfterASuccess)
{
    open(false, clientList(twoClients));
    // Action 1 is "Supprimer". Null means that the menu or the action was missing.
    const auto askDelete = [&]() -> QDialog * {
        return chooseFromMenu("client-7", 1) ? dialog() : nullptr;
    };

    QDialog *confirm = askDelete();
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->windowTitle(), "Supprimer ce client ?");
    EXPECT_TRUE(confirm->findChildren<QLabel *>().last()->text()
                == "Le client « Société Béninoise d'Électricité » sera retiré du carnet.");
    const auto buttons = confirm->findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), "Annuler");
    EXPECT_EQ(buttons[1]->text(), "Supprimer");
    clickNamed(confirm, "dialog-cancel-button");
    settle();
    confirm = askDelete();
    ASSERT_NE(confirm, nullptr);
    // Escape must count as a refusal, just like the cancel button. The request count below covers
    // both attempts.
    QTest::keyClick(confirm, Qt::Key_Escape);
    settle();
    EXPECT_EQ(server.requests().size(), 1);

    // Here the error is a plain text, while other tests send an object with a message; the notice
    // has to handle both forms.
    server.enqueue(Reply::json(404, R"({"error": "Client introuvable."})"));
    clickNamed(askDelete(), "confirm-delete-client-button");
    ASSERT_TRUE(waitUntil([&] { return root->isNoticeVisible(); }));
    EXPECT_EQ(root->noticeText(), "Client introuvable.");
    settle();
    EXPECT_EQ(server.requests().size(), 2) << "a refusal does not reload";
    EXPECT_EQ(server.requests()[1].method, "DELETE");
    EXPECT_EQ(server.requests()[1].target, "/api/v1/clients/7");

    // A 204 has no body, and the delete must accept that as a success without trying to read JSON.
    server.enqueue(Reply::json(204, ""));
    server.enqueue(clientList(R"([{"id": "b-8", "name": "Awa Dossou"}])"));
    clickNamed(askDelete(), "confirm-delete-client-button");
    ASSERT_TRUE(server.waitForRequests(4));
    // The old list of two clients may still be in view, so the row count is needed to recognise
    // the reloaded one.
    ASSERT_TRUE(waitUntil([&] { return showsList() && screen->listModel()->rowCount() == 1; }));
}

TEST_F(ClientManagementTest, RefusedOrFailedSavesAndDeletesBecomeNoticesAndTheScreenStaysUsable)
{
    // The details are appended to the message after a space. A save answered with 201 but with a
    // body that isn't JSON counts as failed, and so does a delete answered with 200. Where a
    // notice ends in text from a library, only its beginning is listed.
    const struct
    {
        Reply reply;
        const char *notice;
        bool isDelete;
    } cases[] = {
        {Reply::json(
             422,
             R"({"error": {"message": "Données invalides.", "details": ["IFU déjà utilisé."]}})"),
         "Données invalides. IFU déjà utilisé.", false},
        {Reply::json(201, "pas du json", "text/plain"),
         "Impossible d'enregistrer le client : ", false},
        {Reply::dropped(), "Impossible d'enregistrer le client : ", false},
        {Reply::json(200, "{}"), "Erreur serveur (HTTP 200).", true},
        {Reply::dropped(), "Impossible de supprimer le client : ", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.notice);
        open(false, clientList(twoClients));
        // The HTTP client may try a broken connection again before giving up.
        for (int i = 0; i < (c.reply.dropConnection ? 3 : 1); ++i)
            server.enqueue(c.reply);
        if (c.isDelete) {
            ASSERT_TRUE(chooseFromMenu("client-b-8", 1));
            clickNamed(dialog(), "confirm-delete-client-button");
        } else {
            clickNamed(screen, "add-client-button");
            settle();
            fillAndSave("ACME", "3201234567890");
        }
        // The reply arrives later than the click, so the notice is awaited before anything else is
        // checked.
        ASSERT_TRUE(waitUntil([&] { return root->isNoticeVisible(); }));
        EXPECT_TRUE(root->noticeText().startsWith(QString::fromUtf8(c.notice)))
            << root->noticeText().toStdString();
        EXPECT_TRUE(showsList());
        // The dialog is closed even though the request failed; the failure is reported by the
        // notice alone.
        EXPECT_EQ(dialog(), nullptr);

        // Dropped connections that were not needed for a repeat are still queued, and the search
        // below would receive one of them instead of the list.
        server.clearReplies();
        server.enqueue(clientList(twoClients));
        clickNamed(screen, "client-search-button");
        ASSERT_TRUE(waitUntil([&] { return !screen->state()->loading() && showsList(); }));
    }
}

TEST_F(ClientManagementTest, PickerHasNoMenuCanAddAndHandsBackTheRecordChosen)
{
    // Choosing a client closes the picker, so each way of choosing needs a newly opened one.
    for (const bool byKeyboard : {false, true}) {
        SCOPED_TRACE(byKeyboard ? "Enter" : "click");
        open(true, clientList(twoClients));
        EXPECT_EQ(screen->findChild<TitleBar *>()->title(), "Choisir un client");
        ClientListView *view = screen->listView();
        bool menuAsked = false;
        QObject::connect(view, &ClientListView::menuRequested, [&] { menuAsked = true; });
        view->setFocus();
        // The menu key would ask for the row's menu in the directory; in selection mode the view
        // must not even emit the signal.
        QTest::keyClick(view, Qt::Key_Menu);
        EXPECT_FALSE(menuAsked);

        // A client added from the picker is listed after the reload and can be chosen.
        clickNamed(screen, "add-client-button");
        settle();
        server.enqueue(Reply::json(201, R"({"id": 10, "name": "Nouveau"})"));
        // "extra" is a field the directory doesn't display. It is there to show that the record is
        // handed back whole and not rebuilt from the visible fields.
        server.enqueue(clientList(R"([{"id": 10, "name": "Nouveau", "ifu": "", "extra": [1]}])"));
        fillAndSave("Nouveau", "");
        ASSERT_TRUE(waitUntil([&] { return row("client-10").isValid(); }));

        // Looked up after the reload, since the rows of the first list have been replaced.
        const QModelIndex chosen = row("client-10");
        if (byKeyboard) {
            view->setFocus();
            view->setCurrentIndex(chosen);
            QTest::keyClick(view, Qt::Key_Return);
        } else {
            clickRow(chosen);
        }
        settle();
        // The choice alone closes the picker and deletes its screen.
        EXPECT_TRUE(screen.isNull());
        // Awaiting takes the task over, so `picked` can't be awaited a second time; the next
        // open() gives it a new one.
        EXPECT_EQ(awaitTask(std::move(*picked)),
                  Json::parse(R"({"id": 10, "name": "Nouveau", "ifu": "", "extra": [1]})"));
    }
}

TEST_F(ClientManagementTest, GoingBackFromThePickerHandsBackNothing)
{
    open(true, clientList(twoClients));
    clickNamed(screen, "back-button");
    settle();
    // Going back ends the task with no value. A task that never ended would leave the caller
    // waiting for ever.
    EXPECT_EQ(awaitTask(std::move(*picked)), std::nullopt);
}

TEST_F(ClientManagementTest, TheKeyboardAloneEditsARowAndComesBackToIt)
{
    open(false, clientList(twoClients));
    ClientListView *view = screen->listView();
    view->setFocus();
    view->setCurrentIndex(row("client-b-8"));
    // Shift+F10 is the usual keyboard shortcut for a context menu, and it acts on the current row.
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    auto *menu = screen->findChild<QMenu *>(QStringLiteral("client-menu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->accessibleName(), "Awa Dossou");
    // Nothing is highlighted at first, so one Down reaches "Modifier", and Return triggers it.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    settle();

    QDialog *edit = dialog();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(findNamed<QLineEdit>(edit, "client-name-field")->text(), "Awa Dossou");
    server.enqueue(Reply::json(200, R"({"id": "b-8"})"));
    server.enqueue(clientList(twoClients));
    typeInto(edit, "client-contact-field", "+229 61");
    // Return in a field saves the dialog without a move to the button.
    QTest::keyClick(findNamed<QLineEdit>(edit, "client-contact-field"), Qt::Key_Return);
    ASSERT_TRUE(server.waitForRequests(3));
    EXPECT_EQ(server.requests()[1].target, "/api/v1/clients/b-8");
    ASSERT_TRUE(waitUntil([&] { return showsList(); }));
    // Lets the remaining events run first, because the focus is checked at once below and not
    // awaited.
    settle();
    EXPECT_EQ(screen->focusWidget(), view)
        << (screen->focusWidget() ? screen->focusWidget()->objectName().toStdString() : "none");
    // row() finds the client in the reloaded list, so this shows that the selection came back to
    // the same client after its rows were replaced.
    EXPECT_EQ(view->currentIndex(), row("client-b-8"));
}

// Closing the screen while a load, a save or a delete is in flight: nothing shows afterwards and
// nothing touches the screen once it is gone.
TEST_F(ClientManagementTest, ClosingWhileRequestsAreInFlightLeavesNoTrace)
{
    enum class Step { load, save, remove };
    for (const Step step : {Step::load, Step::save, Step::remove}) {
        SCOPED_TRACE(int(step));
        open(false, clientList(twoClients));
        // The server is shared by the three rounds and its requests add up, so the wait below is
        // relative to this count.
        const int sent = int(server.requests().size());
        // A held reply leaves the request unanswered, which keeps it in flight for as long as the
        // test needs.
        server.enqueue(Reply::held());
        if (step == Step::load) {
            clickNamed(screen, "client-search-button");
        } else if (step == Step::save) {
            clickNamed(screen, "add-client-button");
            settle();
            fillAndSave("ACME", "");
        } else {
            ASSERT_TRUE(chooseFromMenu("client-7", 1));
            clickNamed(dialog(), "confirm-delete-client-button");
        }
        // The request must have reached the server before the screen closes, or nothing would be
        // in flight.
        ASSERT_TRUE(server.waitForRequests(sent + 1));
        root->pop();
        settle();
        EXPECT_TRUE(screen.isNull());
        // Only now does the request fail, after its screen is gone. A failure handler that still
        // used the screen would touch freed memory, and one that used the navigator would show a
        // notice.
        server.dropConnections();
        settle();
        EXPECT_FALSE(root->isNoticeVisible());
        // Only the bottom screen is left, so the late failure neither opened nor closed anything.
        EXPECT_EQ(root->depth(), 1);
    }
}

TEST(ClientManagementInFlightTest, ClosingTheWindowDuringALoadAndADialogIsSafe)
{
    RecordingServer server;
    server.enqueue(Reply::held());
    auto root = std::make_unique<Navigator>();
    // The navigator owns the screen once it is pushed, so destroying `root` below destroys it as
    // well.
    auto *screen = new ClientManagementScreen(server.baseUrl(), QStringLiteral("tok"), false);
    root->push(screen);
    root->show();
    ASSERT_TRUE(server.waitForRequests(1));
    // Opens the dialog while the list is still loading, so two pieces of unfinished work depend on
    // the screen when the window closes.
    clickNamed(screen, "add-client-button");
    settle();
    // Destroys the whole window at once, with no orderly pop. There is no check afterwards: the
    // test passes if neither this nor the broken connection below crashes.
    root.reset();
    settle();
    server.dropConnections();
    settle();
}

TEST(HomeToClientDirectory, TheClientsButtonOpensTheDirectoryWithTheSession)
{
    RecordingServer server;
    server.enqueue(Reply::json(200, R"({"data": []})"));
    Navigator root;
    // The session carries the server's address and the token. The request recorded at the end
    // shows that the directory was given both.
    root.push(new InvoiceTypeSelectionScreen(Session{Json::object(), server.baseUrl(),
                                                     QStringLiteral("tok"), QString(),
                                                     server.baseUrl(), true}));
    root.show();
    clickNamed(root.top(), "client-management-button");
    auto *screen = qobject_cast<ClientManagementScreen *>(root.top());
    ASSERT_NE(screen, nullptr);
    // The home screen opens the directory for managing clients, not as a picker, which has no menu
    // on its rows.
    EXPECT_FALSE(screen->state()->selectionMode());
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer tok");
}

} // namespace
