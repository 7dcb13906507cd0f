// The home screen: company panel, the four cards and their scrolling, the buttons and the
// logout.

#include "screens/home/invoice_type_selection_screen.h"
#include "screens/login/login_screen.h"
#include "screens/login/login_screen_state.h"
#include "ui/navigator.h"
#include "widget_helpers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The token has a default so that a test can pass std::nullopt to get a session without one, and
// the user record can be any JSON value, even null. The struct is filled by position, so a field
// added to or moved in Session must be followed here.
Session sessionWith(Json user, std::optional<QString> token = QStringLiteral("tok"))
{
    return Session{std::move(user),
                   QStringLiteral("http://127.0.0.1:8005"),
                   std::move(token),
                   QStringLiteral("https://emcf.fiscadesk.example"),
                   QStringLiteral("http://127.0.0.1:8005"),
                   true};
}

// Holds one window with the home screen as its only entry. The screen sits in a QPointer because
// the navigator owns it and may destroy it during a test, as the logout does; the pointer then
// reads null instead of dangling.
class HomeScreenTest : public ::testing::Test
{
protected:
    // May be called several times in one test: assigning the new navigator destroys the previous
    // one with its screen, and home then points to the new screen.
    void open(Session session)
    {
        root = std::make_unique<Navigator>();
        root->resize(1280, 720);
        home = new InvoiceTypeSelectionScreen(std::move(session));
        root->push(home);
        root->show();
    }

    void TearDown() override
    {
        // The window is destroyed here, not in the fixture's destructor, so that settle() runs
        // after the screens have gone.
        root.reset();
        settle();
    }

    std::unique_ptr<Navigator> root;
    QPointer<InvoiceTypeSelectionScreen> home;
};

TEST_F(HomeScreenTest, CompanyPanelFallsBackWhenTheCompanyIsIncomplete)
{
    // The incomplete records are an empty company, a user without a company and a null user; all
    // three must give the same two fall-back texts. The last case stores the IFU as a JSON number,
    // which must show the same digits as the string, without an exponent or a decimal point.
    const struct
    {
        Json user;
        QString name;
        QString ifu;
    } cases[] = {
        {Json::parse(R"({"company": {"name": "ACME", "ifu": "3201234567890"}})"), "ACME",
         "IFU : 3201234567890"},
        {Json::parse(R"({"company": {}})"), "Entreprise", "IFU : N/A"},
        {Json::parse(R"({"fullName": "Awa"})"), "Entreprise", "IFU : N/A"},
        {Json(), "Entreprise", "IFU : N/A"},
        {Json::parse(R"({"company": {"name": "ACME", "ifu": 3201234567890}})"), "ACME",
         "IFU : 3201234567890"},
    };
    for (const auto &c : cases) {
        // The dumped record names the failing case, since the cases have no names of their own.
        SCOPED_TRACE(c.user.dump());
        open(sessionWith(c.user));
        EXPECT_EQ(findNamed<QLabel>(home, "company-name")->text(), c.name);
        EXPECT_EQ(findNamed<QLabel>(home, "company-ifu")->text(), c.ifu);
    }
}

TEST_F(HomeScreenTest, ShowsTheTitleButtonsAndTheFourCardsInOrder)
{
    open(sessionWith(Json::object()));
    EXPECT_EQ(findNamed<QToolButton>(home, "client-management-button")->accessibleName(),
              "Gérer les clients");
    EXPECT_EQ(findNamed<QToolButton>(home, "logout-button")->toolTip(), "Se déconnecter");
    auto *history = findNamed<QPushButton>(home, "invoice-history-button");
    EXPECT_EQ(history->text(), "Historique des factures");
    EXPECT_TRUE(history->isEnabled());

    const char *const titles[] = {"Facture de Vente", "Facture Exportation", "Facture d'Avoir",
                                  "Avoir Exportation"};
    const char *const codes[] = {"FV", "EV", "FA", "EA"};
    QList<QRect> places;
    for (int i = 0; i < 4; ++i) {
        auto *card = findNamed<QPushButton>(home, QStringLiteral("invoice-type-card-") + codes[i]);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->accessibleName(), titles[i]);
        EXPECT_TRUE(card->isEnabled());
        // The cards lie inside a scroll area, so their own positions are relative to an inner
        // widget; mapping them to the home screen gives coordinates that can be compared.
        places << QRect(card->mapTo(home, QPoint(0, 0)), card->size());
    }
    // Two per row, left to right, top to bottom, the same gap across and down.
    EXPECT_EQ(places[0].top(), places[1].top());
    EXPECT_LT(places[0].left(), places[1].left());
    EXPECT_LT(places[1].top(), places[2].top());
    EXPECT_EQ(places[2].left(), places[0].left());
    EXPECT_EQ(places[3].top(), places[2].top());
    // QRect's right() and bottom() are the last pixel inside, so each difference is the gap plus
    // one. With a card from 0 to 99 and the next at 116, both sides read 17 for a gap of 16, and
    // the extra one cancels out.
    EXPECT_EQ(places[1].left() - places[0].right(), places[2].top() - places[0].bottom());
    EXPECT_EQ(places[0].size(), places[3].size());
}

TEST_F(HomeScreenTest, InAShortWindowOnlyTheCardsScroll)
{
    open(sessionWith(Json::object()));
    auto *panel = findNamed<QWidget>(home, "company-panel");
    auto *history = findNamed<QPushButton>(home, "invoice-history-button");
    auto *first = findNamed<QPushButton>(home, "invoice-type-card-FV");
    auto *last = findNamed<QPushButton>(home, "invoice-type-card-EA");
    auto *cards = findNamed<QScrollArea>(home, "invoice-type-cards");
    ASSERT_TRUE(panel && history && first && last && cards);
    // Goes through every scroll area of the screen, not just that of the cards, so wrapping the
    // whole page in another one would fail here.
    for (QScrollArea *area : home->findChildren<QScrollArea *>()) {
        EXPECT_FALSE(area->isAncestorOf(panel));
        EXPECT_FALSE(area->isAncestorOf(history));
    }
    EXPECT_TRUE(cards->isAncestorOf(first) && cards->isAncestorOf(last));

    // Tall enough: the cards fill the rest of the window without scrolling.
    QScrollBar *bar = cards->verticalScrollBar();
    settle();
    EXPECT_EQ(bar->maximum(), 0);
    // The y just below the card area, in the home screen's coordinates; it equals the screen's
    // height when the area reaches the bottom edge.
    const int rest = cards->mapTo(home, QPoint(0, cards->height())).y();
    EXPECT_EQ(rest, home->height());
    EXPECT_GT(last->mapTo(home, QPoint(0, last->height())).y(), rest - 40);

    // Both places are noted before the window shrinks, because neither the resize nor the
    // scrolling may move these two widgets.
    const QPoint panelAt = panel->mapTo(home, QPoint(0, 0));
    const QPoint historyAt = history->mapTo(home, QPoint(0, 0));
    root->resize(1280, 400);
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
    EXPECT_GT(bar->maximum(), 0);
    // Read after the resize but before the scrolling, so that the later comparison measures the
    // scrolling alone.
    const int firstTop = first->mapTo(home, QPoint(0, 0)).y();

    bar->setValue(bar->maximum());
    settle();
    for (QWidget *still : {panel, static_cast<QWidget *>(history)}) {
        SCOPED_TRACE(still->objectName().toStdString());
        const QRect place(still->mapTo(home, QPoint(0, 0)), still->size());
        EXPECT_EQ(place.topLeft(), still == panel ? panelAt : historyAt);
        EXPECT_TRUE(home->rect().contains(place));
    }
    EXPECT_LT(first->mapTo(home, QPoint(0, 0)).y(), firstTop);
    // Scrolled to the end, the last card's bottom edge shows inside the card area.
    const int lastBottom = last->mapTo(cards->viewport(), QPoint(0, last->height())).y();
    // In viewport coordinates, a bottom edge above 0 and no lower than the viewport's height is in
    // view.
    EXPECT_GT(lastBottom, 0);
    EXPECT_LE(lastBottom, cards->viewport()->height());
}

TEST_F(HomeScreenTest, WithoutTokenTheHistoryIsDisabledAndTheClientsButtonOnlyWarns)
{
    open(sessionWith(Json::object(), std::nullopt));
    EXPECT_FALSE(findNamed<QPushButton>(home, "invoice-history-button")->isEnabled());
    clickNamed(home, "client-management-button");
    EXPECT_TRUE(root->isNoticeVisible());
    EXPECT_EQ(root->noticeText(), "Reconnectez-vous pour gérer les clients.");
    // A depth of 1 shows that no client screen was pushed behind the notice.
    EXPECT_EQ(root->depth(), 1);
    EXPECT_TRUE(findNamed<QPushButton>(home, "invoice-type-card-FA")->isEnabled());
}

TEST_F(HomeScreenTest, LogoutAsksFirstAndOnlyAYesEndsTheSession)
{
    open(sessionWith(Json::object()));
    // Opens the logout dialog anew, checks it and hands it to act. A failed ASSERT in here leaves
    // just this lambda, not the test, so the checks after each call still run.
    const auto answer = [&](const std::function<void(QDialog *)> &act) {
        clickNamed(home, "logout-button");
        auto *dialog = qobject_cast<QDialog *>(openDialog(home));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Se déconnecter ?");
        const auto buttons = dialog->findChildren<QPushButton *>();
        ASSERT_EQ(buttons.size(), 2);
        EXPECT_EQ(buttons[0]->text(), "Annuler");
        EXPECT_EQ(buttons[1]->objectName(), "confirm-logout-button");
        act(dialog);
        settle();
    };

    // The three ways to refuse are the cancel button, the Escape key and closing the dialog; after
    // each, the same home screen must still be on top.
    answer([](QDialog *dialog) { clickNamed(dialog, "dialog-cancel-button"); });
    EXPECT_EQ(root->top(), home);
    answer([](QDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
    EXPECT_EQ(root->top(), home);
    answer([](QDialog *dialog) { dialog->close(); });
    EXPECT_EQ(root->top(), home);

    answer([](QDialog *dialog) { clickNamed(dialog, "confirm-logout-button"); });
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<LoginScreen *>(root->top()) != nullptr; }));
    // The login screen replaces the home screen instead of lying over it: the depth stays 1 and
    // the old screen is destroyed.
    EXPECT_EQ(root->depth(), 1);
    EXPECT_TRUE(home.isNull());
    auto *login = static_cast<LoginScreen *>(root->top());
    EXPECT_EQ(login->state()->serverMode(), ServerMode::local);
    EXPECT_EQ(findNamed<QComboBox>(login, "server-mode-selector")->currentText(), "Local");
    // Popping the last screen must leave it in place, so nobody can go back to the closed session.
    root->pop();
    EXPECT_EQ(root->top(), login);
}

} // namespace
