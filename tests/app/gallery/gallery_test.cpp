// Renders every screen in its main states to PNG files under the build tree (gallery/), so
// that anyone can look at the interface. Each picture is also checked to be non-blank.

#include "recording_server.h"
#include "screens/client_list_model.h"
#include "screens/client_list_view.h"
#include "screens/client_management_screen.h"
#include "screens/client_management_screen_state.h"
#include "screens/invoice_type_selection_screen.h"
#include "screens/login_screen.h"
#include "screens/login_screen_state.h"
#include "ui/assets.h"
#include "ui/navigator.h"
#include "widget_helpers.h"

#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

using Reply = RecordingServer::Reply;

class Gallery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setAssetsFolder(QStringLiteral(FISCADESK_ASSETS_DIR));
        QDir().mkpath(QStringLiteral(FISCADESK_GALLERY_DIR));
        root = std::make_unique<Navigator>();
        root->resize(1280, 720);
        root->show();
    }

    void TearDown() override
    {
        root.reset();
        settle();
    }

    // Saves the window as it looks now, with the open dialog (if any) over a scrim.
    void snap(const QString &name)
    {
        settle();
        QPixmap picture = root->grab();
        if (QWidget *dialog = openDialog(root.get())) {
            QPainter painter(&picture);
            painter.fillRect(picture.rect(), QColor(0, 0, 0, 90));
            const QPixmap box = dialog->grab();
            painter.drawPixmap((picture.width() - box.width()) / 2,
                               (picture.height() - box.height()) / 2, box);
        }
        const QImage image = picture.toImage();
        EXPECT_GT(image.width(), 0);
        EXPECT_NE(image.pixel(10, 10), image.pixel(image.width() / 2, image.height() / 2))
            << name.toStdString();
        EXPECT_TRUE(
            picture.save(QDir(QStringLiteral(FISCADESK_GALLERY_DIR)).filePath(name + ".png")));
    }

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

    RecordingServer server;
    std::unique_ptr<Navigator> root;
};

TEST_F(Gallery, LoginScreen)
{
    auto *login =
        new LoginScreen(QStringLiteral("https://emcf.fiscadesk.example"), server.baseUrl(), false);
    root->push(login);
    snap(QStringLiteral("login"));

    server.enqueue(Reply::json(401, R"({"error": "Adresse e-mail ou mot de passe incorrect."})"));
    login->state()->selectServer(ServerMode::local);
    typeInto(login, "email-field", "awa@acme.bj");
    typeInto(login, "password-field", "secret");
    clickNamed(login, "login-button");
    ASSERT_TRUE(waitUntil([&] { return login->state()->errorMessage().has_value(); }));
    snap(QStringLiteral("login-refused"));

    server.enqueue(Reply::held());
    clickNamed(login, "login-button");
    ASSERT_TRUE(server.waitForRequests(2));
    snap(QStringLiteral("login-loading"));
}

TEST_F(Gallery, HomeScreen)
{
    root->push(new InvoiceTypeSelectionScreen(session(QStringLiteral("tok"))));
    root->showNotice(QStringLiteral("Bienvenue, Awa Dossou (ACME Bénin SARL)"));
    snap(QStringLiteral("home"));

    clickNamed(root->top(), "logout-button");
    snap(QStringLiteral("home-logout-dialog"));
}

TEST_F(Gallery, HomeScreenWithoutToken)
{
    root->push(new InvoiceTypeSelectionScreen(Session{}));
    clickNamed(root->top(), "client-management-button");
    snap(QStringLiteral("home-without-token"));
}

TEST_F(Gallery, ClientDirectory)
{
    const QByteArray clients = R"({"data": [
        {"id": 1, "name": "Société Béninoise d'Électricité", "ifu": "3202300012345", "contact": "+229 21 31 21 45",
         "address": "Avenue du Renouveau, Cotonou"},
        {"id": 2, "name": "Quincaillerie du Port", "contact": "+229 97 12 34 56"},
        {"id": 3, "name": "Awa Dossou", "ifu": "1234567890123", "address": "Porto-Novo"},
        {"id": 4, "name": "Boulangerie La Joie"},
        {"id": 5, "name": "Établissements Agossou et Fils, import-export de matériaux de construction",
         "ifu": "3201987654321", "contact": "agossou@example.bj", "address": "Zone industrielle, Parakou"}]})";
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
    typeInto(dialog, "client-name-field", "   ");
    typeInto(dialog, "client-ifu-field", "320230001234");
    typeInto(dialog, "client-contact-field", "+229 97 00 00 00");
    clickNamed(dialog, "save-client-button");
    snap(QStringLiteral("clients-edit-dialog-errors"));
    clickNamed(dialog, "dialog-cancel-button");
    settle();

    QTest::keyClick(screen->listView(), Qt::Key_Menu);
    auto *menu = screen->findChild<QMenu *>(QStringLiteral("client-menu"));
    ASSERT_NE(menu, nullptr);
    menu->actions()[1]->trigger();
    snap(QStringLiteral("clients-delete-dialog"));
    clickNamed(openDialog(screen), "dialog-cancel-button");
    settle();

    server.enqueue(Reply::json(200, R"({"data": []})"));
    typeInto(screen, "client-search-field", "zzz");
    clickNamed(screen, "client-search-button");
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->loading(); }));
    snap(QStringLiteral("clients-empty"));

    server.enqueue(
        Reply::json(503, R"({"error": "Le service des clients est momentanément indisponible."})"));
    clickNamed(screen, "client-search-button");
    ASSERT_TRUE(waitUntil([&] { return screen->state()->errorMessage().has_value(); }));
    snap(QStringLiteral("clients-error"));

    server.enqueue(Reply::held());
    clickNamed(screen, "client-search-button");
    ASSERT_TRUE(server.waitForRequests(4));
    snap(QStringLiteral("clients-loading"));

    root->pop();
    server.enqueue(Reply::json(200, clients));
    open(true);
    snap(QStringLiteral("clients-picker"));
}

} // namespace
