// The client directory against a real local server: add, accent-insensitive search, edit,
// a refused IFU, delete, and the picker handing a record back.

#include "await_task.h"
#include "local_server.h"
#include "screens/clients/client_list_model.h"
#include "screens/clients/client_list_view.h"
#include "screens/clients/client_management_screen.h"
#include "screens/clients/client_management_screen_state.h"
#include "ui/navigator.h"
#include "ui/text_field.h"
#include "widget_helpers.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <gtest/gtest.h>

namespace {

// Each test works the real widgets with simulated keys and clicks, then waits on the screen's
// loading flag or the list's row count before it reads anything. The fixture signs in, puts a bare
// screen at the bottom of a navigator and lets open() place the directory above it, either plainly
// or as a picker whose result is kept for later. Changes go through a dialog found from the
// screen: it is filled in and saved, and the list model is then watched until the server's answer
// shows in it.
constexpr int bound = 15000;

class ClientDirectoryFlow : public SignedInFlow
{
protected:
    void SetUp() override
    {
        SignedInFlow::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so without this
        // check the next lines would run on and dereference a token that may not exist.
        if (HasFatalFailure())
            return;
        token = *session.token;
        root = std::make_unique<Navigator>();
        root->resize(1000, 700);
        root->push(new Screen); // what the directory opens over: the home screen or the form
        root->show();
    }

    void TearDown() override
    {
        // Closing the screens closes their connections before the server is stopped.
        root.reset();
        settle();
    }

    // Selection mode decides how the screen is pushed: pushForResult gives a task, kept in
    // `picked` until a test awaits it, while a plain push leaves `picked` empty. The wait for the
    // first load is an EXPECT, so the screen is returned even when that load never ends.
    ClientManagementScreen *open(bool selectionMode)
    {
        auto *screen = new ClientManagementScreen(server.baseUrl(), token, selectionMode);
        if (selectionMode)
            picked = root->pushForResult(screen);
        else
            root->push(screen);
        EXPECT_TRUE(waitUntil([&] { return !screen->state()->loading(); }, bound));
        return screen;
    }

    // Null both when no dialog is found and when the widget found is not a QDialog.
    QDialog *dialogOf(QWidget *screen) { return qobject_cast<QDialog *>(openDialog(screen)); }

    // Return starts the search, so the screen must already be loading when keyClick comes back;
    // otherwise the wait would end at once on the old rows. A failed assertion leaves this helper
    // only, and the calling test goes on.
    void search(ClientManagementScreen *screen, const QString &text)
    {
        typeInto(screen, "client-search-field", text);
        QTest::keyClick(findNamed<QLineEdit>(screen, "client-search-field"), Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !screen->state()->loading(); }, bound));
        ASSERT_FALSE(screen->state()->errorMessage())
            << screen->state()->errorMessage()->toStdString();
    }

    // Reads the rows in model order, so comparing the list checks the count and the order
    // together.
    QStringList names(ClientManagementScreen *screen)
    {
        QStringList list;
        for (int i = 0; i < screen->listModel()->rowCount(); ++i)
            list << screen->listModel()->index(i).data().toString();
        return list;
    }

    // Opens the row's menu from the keyboard. The key acts on the focused view and its current
    // row, so both are set first. In the menu returned, the tests use action 0 to edit and action
    // 1 to delete.
    QMenu *menuOf(ClientManagementScreen *screen, int row)
    {
        ClientListView *view = screen->listView();
        view->setFocus();
        view->setCurrentIndex(screen->listModel()->index(row));
        QTest::keyClick(view, Qt::Key_Menu);
        return screen->findChild<QMenu *>(QStringLiteral("client-menu"));
    }

    QString token;
    std::unique_ptr<Navigator> root;
    // Filled by open(true) only. The picker test moves the task out to await it, so it serves
    // once.
    std::optional<QCoro::Task<std::optional<Json>>> picked;
};

TEST_F(ClientDirectoryFlow, AddSearchEditRefuseAndDeleteAClient)
{
    ClientManagementScreen *screen = open(false);
    // The directory starts empty, which lets the later waits use absolute counts of 1 and 2.
    EXPECT_EQ(screen->listModel()->rowCount(), 0);

    clickNamed(screen, "add-client-button");
    QDialog *add = dialogOf(screen);
    ASSERT_NE(add, nullptr);
    typeInto(add, "client-name-field", "Société Béninoise d'Électricité");
    typeInto(add, "client-ifu-field", "3202300012345");
    typeInto(add, "client-contact-field", "+229 21 31 21 45");
    typeInto(add, "client-address-field", "Avenue du Renouveau, Cotonou");
    // The first client is saved with Return in the last field and the second with the button, so
    // both ways of saving are covered.
    QTest::keyClick(findNamed<QLineEdit>(add, "client-address-field"), Qt::Key_Return);
    ASSERT_TRUE(waitUntil(
        [&] { return screen->listModel()->rowCount() == 1 && !screen->state()->loading(); }, bound))
        << root->noticeText().toStdString();

    clickNamed(screen, "add-client-button");
    QDialog *other = dialogOf(screen);
    typeInto(other, "client-name-field", "Quincaillerie du Port");
    clickNamed(other, "save-client-button");
    ASSERT_TRUE(waitUntil(
        [&] { return screen->listModel()->rowCount() == 2 && !screen->state()->loading(); },
        bound));

    // Two clients exist here. The query differs from the stored "Électricité" in its accents and
    // its capital, and must still leave that one row.
    search(screen, "electricite");
    EXPECT_EQ(names(screen), QStringList{"Société Béninoise d'Électricité"});
    EXPECT_EQ(screen->listModel()->index(0).data(ClientListModel::SummaryRole).toString(),
              "3202300012345 · +229 21 31 21 45 · Avenue du Renouveau, Cotonou");

    // Edit the contact; the search stays applied to the reloaded list.
    menuOf(screen, 0)->actions()[0]->trigger();
    QDialog *edit = dialogOf(screen);
    ASSERT_NE(edit, nullptr);
    typeInto(edit, "client-contact-field", "+229 97 00 11 22");
    clickNamed(edit, "save-client-button");
    // The filtered list had one row before the edit too, so the row count alone would be satisfied
    // at once; the new phone number is what shows that the reloaded record has arrived.
    ASSERT_TRUE(waitUntil(
        [&] {
            return !screen->state()->loading() && screen->listModel()->rowCount() == 1
                && screen->listModel()
                       ->index(0)
                       .data(ClientListModel::SummaryRole)
                       .toString()
                       .contains("+229 97 00 11 22");
        },
        bound));

    // A 12-digit IFU is refused under the field and nothing is sent.
    menuOf(screen, 0)->actions()[0]->trigger();
    edit = dialogOf(screen);
    // One digit short of the 13 in the number accepted earlier.
    typeInto(edit, "client-ifu-field", "320230001234");
    clickNamed(edit, "save-client-button");
    // The same pointer coming back shows that saving did not close the dialog.
    ASSERT_EQ(dialogOf(screen), edit);
    TextField *ifu = nullptr;
    // The object name is on the inner line edit but the error text belongs to the TextField around
    // it, so the wrapper is found through its editor.
    for (TextField *field : edit->findChildren<TextField *>())
        if (field->lineEdit()->objectName() == "client-ifu-field")
            ifu = field;
    ASSERT_NE(ifu, nullptr);
    EXPECT_EQ(ifu->errorText(), "IFU invalide.");
    clickNamed(edit, "dialog-cancel-button");

    // Delete after the confirmation.
    menuOf(screen, 0)->actions()[1]->trigger();
    QDialog *confirm = dialogOf(screen);
    ASSERT_NE(confirm, nullptr);
    clickNamed(confirm, "confirm-delete-client-button");
    // The search is still applied, so removing its one match brings the list to 0 although the
    // other client remains in the directory.
    ASSERT_TRUE(waitUntil(
        [&] { return !screen->state()->loading() && screen->listModel()->rowCount() == 0; },
        bound));
    EXPECT_EQ(screen->findChild<QLabel *>("client-list-empty")->isVisible(), true);

    search(screen, "");
    EXPECT_EQ(names(screen), QStringList{"Quincaillerie du Port"});
}

TEST_F(ClientDirectoryFlow, ThePickerHandsBackTheServersRecord)
{
    ClientManagementScreen *screen = open(true);
    clickNamed(screen, "add-client-button");
    QDialog *add = dialogOf(screen);
    // The spaces around the name are deliberate: the record handed back must have them trimmed, so
    // it cannot simply be the typed text.
    typeInto(add, "client-name-field", "  Awa Dossou ");
    typeInto(add, "client-ifu-field", "1234567890123");
    clickNamed(add, "save-client-button");
    ASSERT_TRUE(waitUntil(
        [&] { return screen->listModel()->rowCount() == 1 && !screen->state()->loading(); },
        bound));

    settle(); // the view lays its rows out from the event loop
    ClientListView *view = screen->listView();
    // Item views take mouse events on their viewport, and visualRect is in viewport coordinates,
    // so the click goes there and not to the view itself.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(screen->listModel()->index(0)).center());
    const std::optional<Json> client = awaitTask(std::move(*picked));
    ASSERT_TRUE(client.has_value());
    EXPECT_EQ((*client)["name"], "Awa Dossou");
    EXPECT_EQ((*client)["ifu"], "1234567890123");
    // No id was typed, so its presence shows that the record was stored before it was handed back.
    EXPECT_TRUE(client->contains("id"));
}

} // namespace
