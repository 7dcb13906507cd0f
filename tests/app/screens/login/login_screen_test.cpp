// The login screen driven through its widgets against a loopback server.

#include "await_task.h"
#include "recording_server.h"
#include "screens/home/invoice_type_selection_screen.h"
#include "screens/login/login_screen.h"
#include "screens/login/login_screen_state.h"
#include "ui/navigator.h"
#include "widget_helpers.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace {

using Reply = RecordingServer::Reply;

// Drives the login form the way a user would and checks what the widgets, the recorded requests
// and the navigator show afterwards. A test calls open, queues the reply the loopback server
// should give, then logs in and waits, so the reply is already there when the request arrives.
// Failures are read from the error label while the screen still exists; success is read from the
// navigator's top screen, because the login screen is destroyed once the home screen replaces it.
class LoginScreenTest : public ::testing::Test
{
protected:
    // May be called several times in one test: assigning root destroys the previous navigator, so
    // each call starts from a fresh screen. An empty localBaseUrl selects the recording server,
    // with a trailing slash that must not end up doubled in the request path.
    void open(bool useLocalServer = true, QString localBaseUrl = {},
              UrlSetting remoteBaseUrl = QStringLiteral("https://emcf.fiscadesk.example"))
    {
        root = std::make_unique<Navigator>();
        root->resize(1280, 720);
        screen = new LoginScreen(std::move(remoteBaseUrl),
                                 localBaseUrl.isEmpty() ? server.baseUrl() + "/" : localBaseUrl,
                                 useLocalServer);
        root->push(screen);
        root->show();
    }

    // Some tests call this repeatedly on one screen and rely on typeInto replacing the earlier
    // text: with the pair "" and "pw", a leftover email would make the form valid.
    void logIn(const QString &email, const QString &password)
    {
        typeInto(screen, "email-field", email);
        typeInto(screen, "password-field", password);
        clickNamed(screen, "login-button");
    }

    // Reads the text only if the label would show once the screen is shown, so a stale message
    // left in a hidden label counts as no error.
    QString errorBox() const
    {
        auto *box = findNamed<QLabel>(screen, "login-error");
        return box->isVisibleTo(screen) ? box->text() : QString();
    }

    // Dereferences screen, so it can only be used while the login screen exists. Tests that expect
    // success wait on root->top() instead.
    bool idle() const { return !screen->state()->loading(); }

    // Destroys the widgets first and settles while the server member is still alive, since some
    // tests end with a request in flight.
    void TearDown() override
    {
        root.reset();
        settle();
    }

    // Declared before root, so it is destroyed after it and outlives any screen that talks to it.
    RecordingServer server;
    std::unique_ptr<Navigator> root;
    // Becomes null when the navigator deletes the screen, which is how tests observe that it is
    // gone.
    QPointer<LoginScreen> screen;
};

TEST_F(LoginScreenTest, StartsOnTheProductionServerAndShowsTheLocalAddressWhenChosen)
{
    open(false, QStringLiteral("http://127.0.0.1:8005"));
    auto *selector = findNamed<QComboBox>(screen, "server-mode-selector");
    auto *address = findNamed<QLabel>(screen, "server-address");
    EXPECT_EQ(selector->currentText(), "Distant");
    EXPECT_EQ(address->text(), "Adresse utilisée : https://emcf.fiscadesk.example");

    selector->setCurrentIndex(1);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test has to
    // emit it for the screen to react.
    emit selector->activated(1);
    EXPECT_EQ(selector->currentText(), "Local");
    EXPECT_EQ(address->text(), "Adresse utilisée : http://127.0.0.1:8005");
    EXPECT_EQ(selector->accessibleName(), "Serveur de travail");
}

TEST_F(LoginScreenTest, AnUnusableProductionSettingIsTheErrorWhileThatServerIsChosen)
{
    // The message deliberately contains a tag, which tells plain text from rich text in the checks
    // below.
    const QString problem = QStringLiteral(
        "L'adresse du serveur de production « http://10.0.0.5 », donnée par la variable "
        "d'environnement FISCADESK_PRODUCTION_URL, est refusée : <b>http://</b> n'est permis que "
        "vers cette machine (localhost, 127.0.0.1, ::1), pour que les mots de passe ne circulent "
        "jamais en clair sur le réseau ; utilisez https://.");
    open(false, {}, UrlSetting::unusable(problem));
    auto *selector = findNamed<QComboBox>(screen, "server-mode-selector");
    auto *address = findNamed<QLabel>(screen, "server-address");
    EXPECT_EQ(selector->currentText(), "Distant");
    EXPECT_EQ(errorBox(), problem);
    // Shown as typed, and whole: the card grows with the lines of the message.
    auto *error = findNamed<QLabel>(screen, "login-error");
    // QLabel's default format detects markup and would turn the <b> into bold, hiding characters
    // of the message.
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    settle();
    // heightForWidth gives the height the wrapped text needs at the current width, so a smaller
    // label would cut lines off. The layout must have settled first.
    EXPECT_GE(error->height(), error->heightForWidth(error->width()));
    EXPECT_FALSE(address->isVisibleTo(screen));

    typeInto(screen, "email-field", "a@b.c");
    typeInto(screen, "password-field", "pw");
    clickNamed(screen, "login-button");
    // Both fields are filled, so the refusal comes from the unusable address and not from the
    // check for empty values.
    EXPECT_EQ(errorBox(), problem);
    EXPECT_TRUE(idle());

    selector->setCurrentIndex(1);
    emit selector->activated(1);
    EXPECT_TRUE(errorBox().isEmpty());
    EXPECT_TRUE(address->isVisibleTo(screen));
    selector->setCurrentIndex(0);
    emit selector->activated(0);
    // Switching to the local server hides the problem without forgetting it; choosing the
    // production server brings it back.
    EXPECT_EQ(errorBox(), problem);
    settle();
    EXPECT_TRUE(server.requests().isEmpty());

    // The local server still logs in, and the session keeps the problem for the login screen
    // that logging out opens.
    selector->setCurrentIndex(1);
    emit selector->activated(1);
    server.enqueue(Reply::json(200, R"({"token": "tok", "user": {}})"));
    // The email and password typed earlier are still in the fields, so switching servers must not
    // clear them.
    clickNamed(screen, "login-button");
    ASSERT_TRUE(waitUntil(
        [&] { return qobject_cast<InvoiceTypeSelectionScreen *>(root->top()) != nullptr; }));
    const Session &session = static_cast<InvoiceTypeSelectionScreen *>(root->top())->session();
    EXPECT_EQ(session.remoteBaseUrl.problem, problem);
}

TEST_F(LoginScreenTest, SendsTrimmedValuesOnceToTheChosenServer)
{
    open();
    server.enqueue(Reply::json(200, R"({"token": "tok", "user": {}})"));
    // Outer spaces go from both values but inner ones stay: "  s3cret pass " is sent as "s3cret
    // pass".
    logIn("  awa@acme.bj  ", "  s3cret pass ");
    ASSERT_TRUE(server.waitForRequests(1));
    const auto &request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/v1/login");
    // Compared as text, so key order and the absence of whitespace matter too.
    EXPECT_EQ(request.body, R"({"email":"awa@acme.bj","password":"s3cret pass"})");
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(request.headerCount("Authorization"), 0);
}

TEST_F(LoginScreenTest, TheCardNarrowsWithTheWindowAndNeverScrollsSideways)
{
    open();
    auto *scroll = findNamed<QScrollArea>(screen, "login-scroll");
    auto *card = findNamed(screen, "login-card");
    // The flag full says whether the card has room for its whole width of 420; otherwise it must
    // shrink, but never below 300.
    const struct
    {
        int width, height;
        bool full;
    } windows[] = {
        {1280, 720, true}, // wide
        {520, 720, true},  // still room for the whole card
        {460, 720, false}, // narrow
        {460, 300, false}, // narrow, and short: the vertical scroll bar takes its room
        {200, 720, false}, // narrower than the window may be: it keeps its minimum
        {200, 300, false}, // the same, with the vertical scroll bar
    };
    for (const auto &window : windows) {
        SCOPED_TRACE(testing::Message() << window.width << " x " << window.height);
        root->resize(window.width, window.height);
        settle();
        // The card's left edge in viewport coordinates. A card 420 wide starting at 20 needs a
        // viewport of at least 440; a negative value means its left side is cut off.
        const int left = card->mapTo(scroll->viewport(), QPoint(0, 0)).x();
        EXPECT_TRUE(left >= 0 && left + card->width() <= scroll->viewport()->width())
            << "card from " << left << ", " << card->width() << " wide, in a viewport "
            << scroll->viewport()->width() << " wide";
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width());
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        if (window.full)
            EXPECT_EQ(card->width(), 420);
        else
            EXPECT_LT(card->width(), 420);
        EXPECT_GE(card->width(), 300);
    }
}

TEST_F(LoginScreenTest, EmptyFieldsAreRefusedWithoutARequest)
{
    open();
    // The first pair has a password of spaces only, which trimming empties; the second has no
    // email.
    for (const auto &[email, password] : {std::pair{"a@b.c", "   "}, std::pair{"", "pw"}}) {
        logIn(email, password);
        EXPECT_EQ(errorBox(), "Veuillez renseigner votre email et votre mot de passe.");
        EXPECT_TRUE(idle());
    }
    settle();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(LoginScreenTest, SelectorAndButtonAreDisabledWhileLoadingAndTheFieldsStayEditable)
{
    open();
    // A held reply leaves the request unanswered, so the loading state lasts while the widgets are
    // checked.
    server.enqueue(Reply::held());
    logIn("a@b.c", "pw");
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_FALSE(findNamed<QComboBox>(screen, "server-mode-selector")->isEnabled());
    auto *button = findNamed<QPushButton>(screen, "login-button");
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_TRUE(findNamed(screen, "progress-ring")->isVisibleTo(screen));
    EXPECT_TRUE(findNamed(screen, "email-field")->isEnabled());
}

TEST_F(LoginScreenTest, RefusalsShowTheServerTextOrTheStatusAndTheSelectorClearsThem)
{
    open();
    const struct
    {
        QByteArray body;
        QString message;
    } cases[] = {
        {R"({"error": "Mot de passe incorrect."})", "Mot de passe incorrect."},
        {"{}", "Identifiants invalides (HTTP 401)"},
    };
    for (const auto &c : cases) {
        server.enqueue(Reply::json(401, c.body));
        logIn("a@b.c", "pw");
        // In the second round the first message may still be displayed, so this wait relies on the
        // click having set loading before logIn returns.
        ASSERT_TRUE(waitUntil([&] { return idle() && !errorBox().isEmpty(); }));
        EXPECT_EQ(errorBox(), c.message);
    }

    auto *selector = findNamed<QComboBox>(screen, "server-mode-selector");
    // Re-emits the current index: choosing the same server again is enough to clear the error.
    emit selector->activated(selector->currentIndex());
    EXPECT_TRUE(errorBox().isEmpty());
}

TEST_F(LoginScreenTest, UnusableAnswersEndTheAttemptWithAReason)
{
    // A case without a reply queues nothing and uses port 1, where the connection is expected to
    // be refused. Unlike a 401 with an empty object, which gets its own short message, an error
    // member of the wrong type is reported as a failed connection.
    const struct
    {
        const char *name;
        std::optional<Reply> reply;
        QString expected;
    } cases[] = {
        {"connection refused", std::nullopt,
         "Échec de la connexion : Connexion refusée par 127.0.0.1:1."},
        {"not an object", Reply::json(200, "[1]"),
         "Échec de la connexion : La réponse du serveur doit être un objet JSON."},
        {"token not text", Reply::json(200, R"({"token": 5})"),
         "Échec de la connexion : Le jeton de session reçu n'est pas un texte."},
        {"user not object", Reply::json(200, R"({"token": "t", "user": []})"),
         "Échec de la connexion : L'utilisateur reçu n'est pas un objet JSON."},
        {"error not text", Reply::json(401, R"({"error": {"code": 1}})"),
         "Échec de la connexion : Le serveur a refusé la connexion (HTTP 401) sans message lisible."},
        {"html page", Reply::json(502, "<html></html>", "text/html"),
         "Échec de la connexion : Le serveur a refusé la connexion (HTTP 502) sans message lisible."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        open(true, c.reply ? QString() : QStringLiteral("http://127.0.0.1:1"));
        if (c.reply)
            server.enqueue(*c.reply);
        logIn("a@b.c", "pw");
        ASSERT_TRUE(waitUntil([&] { return idle() && !errorBox().isEmpty(); }));
        EXPECT_EQ(errorBox(), c.expected);
        EXPECT_TRUE(findNamed<QPushButton>(screen, "login-button")->isEnabled());
    }
}

TEST_F(LoginScreenTest, SuccessHandsTheSessionToTheHomeScreenWithAWelcome)
{
    open();
    server.enqueue(Reply::json(200, R"({"token": "tok", "user": {"fullName": "Awa Dossou",
        "company": {"name": "ACME Bénin", "ifu": "3201234567890", "environment": "test"}}, "extra": 1})"));
    logIn("a@b.c", "pw");
    // A depth of 1 shows that the home screen replaced the login screen instead of being stacked
    // on it.
    ASSERT_TRUE(waitUntil([&] {
        return root->depth() == 1 && qobject_cast<InvoiceTypeSelectionScreen *>(root->top());
    }));

    const Session &session = static_cast<InvoiceTypeSelectionScreen *>(root->top())->session();
    EXPECT_EQ(session.user["fullName"], "Awa Dossou");
    EXPECT_EQ(session.user["company"]["environment"], "test");
    // The address in use is the local one exactly as given to the screen, trailing slash included.
    EXPECT_EQ(session.apiBaseUrl, server.baseUrl() + "/");
    EXPECT_EQ(session.token, QStringLiteral("tok"));
    EXPECT_EQ(session.remoteBaseUrl.value, "https://emcf.fiscadesk.example");
    EXPECT_EQ(session.localBaseUrl, server.baseUrl() + "/");
    EXPECT_TRUE(session.useLocalServer);
    EXPECT_TRUE(root->isNoticeVisible());
    EXPECT_EQ(root->noticeText(), "Bienvenue, Awa Dossou (ACME Bénin)");
    settle();
    // The deletion is only certain after settling, hence the order of these two lines.
    EXPECT_TRUE(screen.isNull());
}

TEST_F(LoginScreenTest, WelcomeReadsNaturallyWhateverTheUserRecordLacks)
{
    // Each missing part takes its punctuation with it: no name drops the comma, no company drops
    // the parentheses. A missing user is accepted, whereas a user that is not an object is
    // refused.
    const struct
    {
        QByteArray answer;
        QString notice;
    } cases[] = {
        {R"({"token": "t", "user": {"fullName": "Awa"}})", "Bienvenue, Awa"},
        {R"({"token": "t", "user": {"company": {"name": "ACME"}}})", "Bienvenue (ACME)"},
        {R"({"token": "t"})", "Bienvenue"},
    };
    for (const auto &c : cases) {
        // A new navigator for each case, so the previous home screen and its notice cannot satisfy
        // the checks.
        open();
        server.enqueue(Reply::json(200, c.answer));
        logIn("a@b.c", "pw");
        ASSERT_TRUE(waitUntil(
            [&] { return qobject_cast<InvoiceTypeSelectionScreen *>(root->top()) != nullptr; }));
        EXPECT_EQ(root->noticeText(), c.notice);
    }
}

TEST_F(LoginScreenTest, AnswerArrivingAfterTheScreenWasRemovedInFlightIsIgnored)
{
    open();
    server.enqueue(Reply::held());
    logIn("a@b.c", "pw");
    ASSERT_TRUE(server.waitForRequests(1));
    auto *other = new LoginScreen(QStringLiteral("https://x.example"),
                                  QStringLiteral("http://127.0.0.1:1"), false);
    root->replaceAll(other);
    settle();
    // The screen is gone while its request is still unanswered, which is the state the late answer
    // has to meet.
    EXPECT_TRUE(screen.isNull());
    // The answer arrives now: the suspended login must neither crash nor navigate. The login
    // closes its connection once it has read the answer.
    server.answerHeld(Reply::json(200, R"({"token": "late", "user": {}})"));
    ASSERT_TRUE(waitUntil([&] { return server.closedConnectionCount() == 1; }));
    // Gives a wrongly triggered navigation time to happen before the top screen and depth are
    // checked.
    settle();
    EXPECT_EQ(root->top(), other);
    EXPECT_EQ(root->depth(), 1);
}

} // namespace
