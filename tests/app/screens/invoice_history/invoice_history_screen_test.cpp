// The invoice history driven through its widgets against the loopback recording server: first
// display, cards, paging, filters, refresh, failures, crossing loads and closing mid-load.

#include "accessibility_tree.h"
#include "recording_server.h"
#include "screens/home/invoice_type_selection_screen.h"
#include "screens/invoice_detail/invoice_detail_screen.h"
#include "screens/invoice_history/invoice_history_screen.h"
#include "screens/invoice_history/invoice_history_screen_state.h"
#include "screens/invoice_history/invoice_list_model.h"
#include "screens/invoice_history/invoice_list_view.h"
#include "screens/period_summary/period_summary_screen.h"
#include "ui/navigator.h"
#include "ui/progress_ring.h"
#include "ui/pull_refresh_area.h"
#include "ui/title_bar.h"
#include "widget_helpers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

using Reply = RecordingServer::Reply;

// Builds the JSON text by joining strings, so `data` must already be valid JSON and is inserted as
// it stands. `perPage` is a fixed 20 whatever the length of `data`, while page, pages and total
// are free, which lets a test announce more invoices than it sends.
QByteArray pageBody(const QByteArray &data, int page, int totalPages, int total)
{
    return R"({"data": )" + data + R"(, "pagination": {"page": )" + QByteArray::number(page)
        + R"(, "perPage": 20, "total": )" + QByteArray::number(total) + R"(, "totalPages": )"
        + QByteArray::number(totalPages) + "}}";
}

// A negative `total` stands for "as many as there are in `data`": pageReply(records(1, 3))
// announces page 1 of 1 with 3 invoices. Zero is kept as given, so an empty history can be
// announced explicitly.
Reply pageReply(const QByteArray &data, int page = 1, int totalPages = 1, int total = -1)
{
    const int count = int(Json::parse(data.toStdString()).size());
    return Reply::json(200, pageBody(data, page, totalPages, total < 0 ? count : total));
}

// `count` sale records with the ids first, first + 1, ...
QByteArray records(int first, int count)
{
    // The total is derived from the id so that cards differ in more than their title: record 42
    // carries 42000, which the accessibility test reads back as "42 000 FCFA". Type, status and
    // date are the same for all the records.
    Json list = Json::array();
    for (int id = first; id < first + count; ++id)
        list.push_back({{"id", id},
                        {"type", "FV"},
                        {"status", "confirmed"},
                        {"createdAt", "2024-03-05T09:07:44"},
                        {"dgiTotal", 1000 * id}});
    return QByteArray::fromStdString(list.dump());
}

const Json user = Json::parse(R"({"fullName": "Awa Dossou",
    "company": {"name": "ACME Bénin SARL", "ifu": "3201234567890", "environment": "test"}})");

// A bottom screen for the history to be pushed on.
class BottomScreen : public Screen
{};

class InvoiceHistoryTest : public ::testing::Test
{
protected:
    // Without `firstPage` nothing is queued on `server`, for tests that bring their own server
    // through `baseUrl`; an empty `baseUrl` means the recording one.
    void open(std::optional<Reply> firstPage, QString baseUrl = {})
    {
        // Queued before the screen is pushed, because the first page is asked for as the screen
        // opens.
        if (firstPage)
            server.enqueue(std::move(*firstPage));
        // A test may open the history several times: the assignment destroys the former window,
        // while `server` and its list of requests carry on. Request numbers therefore keep growing
        // from one opening to the next.
        root = std::make_unique<Navigator>();
        root->resize(1000, 700);
        root->push(new BottomScreen);
        screen = new InvoiceHistoryScreen(user, baseUrl.isEmpty() ? server.baseUrl() : baseUrl,
                                          QStringLiteral("tok"));
        root->push(screen);
        root->show();
    }
    // Opens the history and waits until the first load has ended, in success or failure alike. The
    // ASSERT leaves only this helper when it fails, so the calling test still goes on to its next
    // line.
    void openLoaded(Reply firstPage)
    {
        open(std::move(firstPage));
        ASSERT_TRUE(waitUntil([&] { return !screen->state()->loading(); }));
    }

    void TearDown() override
    {
        // Done here rather than left to the destructors, so that the window goes while the whole
        // fixture still stands. Members of a derived fixture, such as the export tests' temporary
        // folder, are destroyed before `root` would be.
        root.reset();
        settle();
    }

    // The ring, the list and the error view are pages of one stacked widget. The helpers below
    // judge what the user sees by the page that is current here.
    QWidget *page() const { return screen->findChild<QStackedWidget *>()->currentWidget(); }
    bool showsList() const { return page() == screen->listColumn(); }
    bool showsRing() const { return page()->findChild<ProgressRing *>() != nullptr; }
    // The widget named `name` when it is on the page shown, else null.
    template<typename T = QWidget>
    T *shown(const char *name) const
    {
        // findChild() also finds widgets that are hidden or sit on another page, hence the two
        // checks. isVisibleTo() looks for hidden widgets only up to the page, so the answer
        // doesn't depend on the window itself being on screen.
        auto *widget = screen->findChild<T *>(QString::fromLatin1(name));
        return widget && widget->isVisibleTo(page()) && page()->isAncestorOf(widget) ? widget
                                                                                     : nullptr;
    }
    QString shownText(const char *name) const
    {
        // A label that isn't shown and one that is shown blank both give an empty string. Where
        // the difference matters, test shown() against null instead.
        auto *label = shown<QLabel>(name);
        return label ? label->text() : QString();
    }
    QPushButton *chip(const char *status) const
    {
        // Searches the whole screen and not just the page shown, so a chip can be clicked while
        // the ring is up, as the test of crossing loads does.
        return screen->findChild<QPushButton *>(QStringLiteral("status-chip-")
                                                + QLatin1String(status));
    }
    QStringList titles() const
    {
        QStringList list;
        // Reads the titles through the model's display role, in card order. Comparing the whole
        // list checks the number of cards, their order and the absence of duplicates in one go.
        InvoiceListModel *model = screen->listModel();
        for (int i = 0; i < model->cardCount(); ++i)
            list << model->cardIndex(i).data().toString();
        return list;
    }
    // Pulls the list down: `notches` of a mouse wheel, or a touch-pad gesture of `pixels`.
    void wheel(int angle, QPoint pixels = {}, Qt::ScrollPhase phase = Qt::NoScrollPhase)
    {
        // The event is sent straight to the viewport and is handled before sendEvent() returns.
        // `angle` is in Qt's unit of an eighth of a degree, where 120 is one notch of an ordinary
        // wheel, and a positive value scrolls up. A mouse has no scroll phase, hence the default.
        QWidget *viewport = screen->listColumn()->viewport();
        QWheelEvent event(QPointF(100, 100), viewport->mapToGlobal(QPointF(100, 100)), pixels,
                          QPoint(0, angle), Qt::NoButton, Qt::NoModifier, phase, false);
        QApplication::sendEvent(viewport, &event);
    }
    void scrollTo(Qt::Edge edge)
    {
        // Sets the bar's value directly, without a wheel event, so reaching an edge this way adds
        // nothing to a pull. Any edge other than the top means the bottom.
        QScrollBar *bar = screen->listColumn()->verticalScrollBar();
        bar->setValue(edge == Qt::TopEdge ? bar->minimum() : bar->maximum());
    }
    void pullDown(int notches = 2)
    {
        // Each notch is an event of its own. The default of two is enough to refresh from the top,
        // while the refresh test shows that a single one isn't.
        for (int notch = 0; notch < notches; ++notch)
            wheel(120);
    }
    void pullWithTouchPad(int pixels)
    {
        // The gesture is framed by a begin and an end event that carry no movement. In between it
        // advances by steps of 20 pixels, so `pixels` is rounded up to a multiple of 20: 60 makes
        // three steps and 140 makes seven.
        wheel(0, {}, Qt::ScrollBegin);
        for (int moved = 0; moved < pixels; moved += 20)
            wheel(20 * 8, QPoint(0, 20), Qt::ScrollUpdate);
        wheel(0, {}, Qt::ScrollEnd);
    }

    // Declared before `root`, and so destroyed after it: the screen's connections still have their
    // server when the window goes.
    RecordingServer server;
    std::unique_ptr<Navigator> root;
    // Turns null by itself once the screen is deleted, which is how the closing test sees that
    // popping really destroyed it.
    QPointer<InvoiceHistoryScreen> screen;
};

// The answer holds eight entries, but the number 12 and the text aren't objects and get no card,
// which leaves six. The announced total is 12, so the counter is seen to come from the pagination
// and not from the number of cards.
TEST_F(InvoiceHistoryTest, FirstDisplayShowsTheRingThenTheCounterChipsAndCards)
{
    open(Reply::json(200,
                     pageBody(R"([
        {"id": 42, "type": "FV", "status": "confirmed", "createdAt": "2024-03-05T09:07:44",
         "dgiUid": "ABC", "dgiTotal": 1500000, "estimatedTotal": 1499999},
        {"id": 43, "type": "EV", "status": "cancelled", "createdAt": "2024-03-06 10:00", "dgiUid": "",
         "dgiTotal": null, "estimatedTotal": 2500.9},
        {"id": "x-1", "type": "FA", "status": "cancellation_failed", "dgiTotal": "1000", "estimatedTotal": 900},
        {"id": 44, "type": "FV", "status": "request_failed", "dgiUid": null},
        {"status": "confirming"},
        {}, 12, "texte"])",
                              1, 1, 12)));
    // Checked before the event loop has run again: the load is already under way and the ring is
    // up as soon as the screen is pushed.
    EXPECT_TRUE(screen->state()->loading());
    EXPECT_TRUE(showsRing());
    ASSERT_TRUE(waitUntil([&] { return showsList(); }));

    EXPECT_EQ(screen->findChild<TitleBar *>()->title(), "Historique des factures");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].target, "/api/v1/invoices?page=1&perPage=20");
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(shownText("invoice-count"), "12 facture(s)");
    EXPECT_TRUE(chip("all")->isChecked());
    EXPECT_FALSE(chip("confirmed")->isChecked());
    EXPECT_FALSE(chip("cancelled")->isChecked());
    EXPECT_EQ(shown("invoice-list-empty"), nullptr);
    EXPECT_EQ(shown("load-more-button"), nullptr);

    // The amounts follow from the two totals of each record. Card 42 has both and shows
    // `dgiTotal`, 1 500 000 and not 1 499 999. Card 43 has a null `dgiTotal`, so its estimate of
    // 2500.9 is used, with the decimals cut. Card x-1 has a text as `dgiTotal` and shows no
    // amount, although an estimate of 900 is there. Missing ids, types, dates and states each have
    // their own fallback text.
    const struct
    {
        const char *title, *subtitle, *uid, *amount;
        IconName icon;
        QRgb colour;
    } cards[] = {
        {"FV · #42", "05/03/2024 09:07 · Confirmée", "UID : ABC", "1 500 000 FCFA",
         IconName::verified, 0xFF4CAF50},
        {"EV · #43", "06/03/2024 10:00 · Annulée", "", "2 500 FCFA", IconName::cancel, 0xFFFF9800},
        {"FA · #x-1", "Date inconnue · Annulation échouée", "", "", IconName::receipt, 0xFF145C9E},
        {"FV · #44", "Date inconnue · Échec de l’envoi", "", "", IconName::receipt, 0xFFF44336},
        {"Facture · #", "Date inconnue · Confirmation en cours", "", "", IconName::receipt,
         0xFF145C9E},
        {"Facture · #", "Date inconnue · État inconnu", "", "", IconName::receipt, 0xFF145C9E},
    };
    InvoiceListModel *model = screen->listModel();
    ASSERT_EQ(model->cardCount(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(cards[i].title);
        const QModelIndex index = model->cardIndex(i);
        const InvoiceCard &card = model->card(index.row());
        EXPECT_EQ(card.title, QString::fromUtf8(cards[i].title));
        EXPECT_EQ(card.subtitle, QString::fromUtf8(cards[i].subtitle));
        EXPECT_EQ(card.uid, QString::fromUtf8(cards[i].uid));
        EXPECT_EQ(card.amount, QString::fromUtf8(cards[i].amount));
        EXPECT_EQ(card.icon, cards[i].icon);
        EXPECT_EQ(card.colour.rgba(), cards[i].colour);
    }
    // Only the card with a UID line is three lines tall.
    const int tall = screen->listView()->visualRect(model->cardIndex(0)).height();
    const int two = screen->listView()->visualRect(model->cardIndex(1)).height();
    EXPECT_GT(tall, two);
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(screen->listView()->visualRect(model->cardIndex(i)).height(), two);
    // The accessible text joins the card's lines with commas and leaves out the empty ones: this
    // card gives four parts, the empty record below only two.
    EXPECT_EQ(model->cardIndex(0).data(Qt::AccessibleTextRole).toString(),
              "FV · #42, 05/03/2024 09:07 · Confirmée, UID : ABC, 1 500 000 FCFA");
    EXPECT_EQ(model->cardIndex(5).data(Qt::AccessibleTextRole).toString(),
              "Facture · #, Date inconnue · État inconnu");
}

TEST_F(InvoiceHistoryTest, AnEmptyAnswerShowsTheCounterTheChipsAndTheEmptyCard)
{
    // The server announces page 1 of 0 pages here. That must count as "nothing more to load", so
    // no button is expected, while the chips stay so that another filter can be chosen.
    openLoaded(pageReply("[]", 1, 0, 0));
    ASSERT_TRUE(showsList());
    EXPECT_EQ(shownText("invoice-count"), "0 facture(s)");
    EXPECT_NE(shown("status-chip-all"), nullptr);
    EXPECT_NE(shown("status-chip-cancelled"), nullptr);
    EXPECT_EQ(shownText("invoice-list-empty"), "Aucune facture pour ce filtre.");
    EXPECT_EQ(shown("load-more-button"), nullptr);
}

TEST_F(InvoiceHistoryTest, ChargerPlusAppendsPagesInOrderAndRefreshWaitsForIt)
{
    // Twenty records on page 1 of 3 bring up the button. `more` is kept for the whole test, so it
    // also checks that the same button object serves for the second and third page.
    openLoaded(pageReply(records(1, 20), 1, 3, 45));
    auto *more = shown<QPushButton>("load-more-button");
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), "Charger plus");

    server.enqueue(pageReply(records(21, 20), 2, 3, 45));
    more->click();
    // Read right after the click, before any answer can have been handled: the button must be
    // disabled at once, or a second click could ask for the same page twice.
    EXPECT_EQ(more->text(), "Chargement...");
    EXPECT_FALSE(more->isEnabled());
    EXPECT_TRUE(showsList()) << "the list stays while the next page loads";
    // Refreshing in the meantime, by any way, does nothing.
    pullDown();
    clickNamed(screen, "refresh-button");
    QTest::keyClick(screen->listView(), Qt::Key_F5);
    // Requests are counted from the start of the server, so 2 means the first page plus this next
    // page.
    ASSERT_TRUE(server.waitForRequests(2));
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->loadingMore(); }));
    // Gives a refresh that had been started, or put off until the load ended, a chance to show
    // itself before the requests are counted.
    settle();
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].target, "/api/v1/invoices?page=2&perPage=20");
    EXPECT_EQ(more->text(), "Charger plus");
    EXPECT_TRUE(more->isEnabled());

    // This is page 3 of 3, so the button has to go, and the 20 + 20 + 5 cards must match the
    // announced 45.
    server.enqueue(pageReply(records(41, 5), 3, 3, 45));
    more->click();
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->loadingMore(); }));
    EXPECT_EQ(server.requests()[2].target, "/api/v1/invoices?page=3&perPage=20");
    EXPECT_EQ(shown("load-more-button"), nullptr);
    QStringList expected;
    for (int id = 1; id <= 45; ++id)
        expected << QStringLiteral("FV · #%1").arg(id);
    EXPECT_EQ(titles(), expected);
    EXPECT_EQ(shownText("invoice-count"), "45 facture(s)");
}

// A filter change is a fresh first-page load: the cards go at once, the ring is shown and page 1
// is asked for with the new status. "all" is expressed by leaving the `status` parameter out, as
// the last request here shows.
TEST_F(InvoiceHistoryTest, ChipsFilterFromPageOneAndTheSelectedChipDoesNothing)
{
    openLoaded(pageReply(records(1, 3)));
    server.enqueue(pageReply(records(1, 1)));
    chip("confirmed")->click();
    EXPECT_TRUE(showsRing());
    EXPECT_EQ(screen->listModel()->cardCount(), 0) << "the list is emptied at once";
    ASSERT_TRUE(waitUntil([&] { return showsList(); }));
    EXPECT_EQ(server.requests()[1].target, "/api/v1/invoices?page=1&perPage=20&status=confirmed");
    EXPECT_TRUE(chip("confirmed")->isChecked());
    EXPECT_FALSE(chip("all")->isChecked());

    chip("confirmed")->click();
    // No reply was queued for this click. Settling first makes sure that a request sent by mistake
    // would be counted below.
    settle();
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(chip("confirmed")->isChecked())
        << "a click on the selected chip leaves it selected";

    server.enqueue(pageReply(records(5, 1)));
    chip("cancelled")->click();
    ASSERT_TRUE(waitUntil([&] { return showsList(); }));
    EXPECT_EQ(server.requests()[2].target, "/api/v1/invoices?page=1&perPage=20&status=cancelled");
    server.enqueue(pageReply(records(7, 1)));
    chip("awaiting_confirmation")->click();
    ASSERT_TRUE(waitUntil([&] { return showsList(); }));
    EXPECT_EQ(chip("awaiting_confirmation")->text(), "En attente");
    EXPECT_EQ(server.requests()[3].target,
              "/api/v1/invoices?page=1&perPage=20&status=awaiting_confirmation");
    server.enqueue(pageReply(records(1, 3)));
    chip("all")->click();
    ASSERT_TRUE(waitUntil([&] { return showsList(); }));
    EXPECT_EQ(server.requests()[4].target, "/api/v1/invoices?page=1&perPage=20");
    EXPECT_EQ(titles(), (QStringList{"FV · #1", "FV · #2", "FV · #3"}));
}

TEST_F(InvoiceHistoryTest, AFilterChosenDuringANextPageLoadDropsThatPage)
{
    openLoaded(pageReply(records(1, 20), 1, 2, 25));
    // A held reply leaves the request unanswered until dropConnections(). Replies are handed out
    // in order of arrival, so the wait for request 2 must come before the next reply is queued and
    // the chip clicked; it ties the held reply to the page 2 request.
    server.enqueue(Reply::held());
    clickNamed(screen, "load-more-button");
    ASSERT_TRUE(server.waitForRequests(2));
    server.enqueue(pageReply(records(100, 2)));
    chip("cancelled")->click();
    ASSERT_TRUE(waitUntil([&] { return showsList(); }));
    EXPECT_EQ(server.requests()[2].target, "/api/v1/invoices?page=1&perPage=20&status=cancelled");
    // Ends the abandoned page 2 request with a failure, after the filtered list is already shown.
    // That late failure must neither bring up the error view nor touch the two new cards.
    server.dropConnections();
    settle();
    EXPECT_TRUE(showsList());
    EXPECT_EQ(titles(), (QStringList{"FV · #100", "FV · #101"}));
}

TEST_F(InvoiceHistoryTest, RefreshReloadsPageOneByAPullPastTheTopF5OrTheTitleBarButton)
{
    // Two pages are loaded first, so that a refresh has something to undo: it must return to page
    // 1 and put two cards in the place of 25.
    openLoaded(pageReply(records(1, 20), 1, 2, 25));
    server.enqueue(pageReply(records(21, 5), 2, 2, 25));
    clickNamed(screen, "load-more-button");
    ASSERT_TRUE(waitUntil([&] { return screen->listModel()->cardCount() == 25; }));

    // Neither scrolling up from further down nor a short pull at the top refreshes.
    scrollTo(Qt::BottomEdge);
    // From the bottom edge one notch merely scrolls the list up, so it doesn't count towards a
    // pull.
    wheel(120);
    scrollTo(Qt::TopEdge);
    pullDown(1);
    pullWithTouchPad(60);
    settle();
    // Still the two requests of the opening and of "load more".
    EXPECT_EQ(server.requests().size(), 2);

    enum class Way { wheel, touchPad, f5, button };
    int sent = int(server.requests().size());
    // From the second way on, the titles are already #50 and #51 before the refresh. What proves
    // those refreshes is the additional request, not the cards.
    for (const Way way : {Way::wheel, Way::touchPad, Way::f5, Way::button}) {
        SCOPED_TRACE(int(way));
        server.enqueue(pageReply(records(50, 2), 1, 1, 2));
        // A pull counts only when the list is already at its top.
        scrollTo(Qt::TopEdge);
        if (way == Way::wheel)
            pullDown();
        else if (way == Way::touchPad)
            pullWithTouchPad(140);
        else if (way == Way::f5)
            QTest::keyClick(screen->listView(), Qt::Key_F5);
        else
            clickNamed(screen, "refresh-button");
        ASSERT_TRUE(server.waitForRequests(sent + 1));
        // `sent` requests were recorded before this way was tried, so with indexes from zero the
        // new one is at `sent`.
        EXPECT_EQ(server.requests()[sent].target, "/api/v1/invoices?page=1&perPage=20");
        ASSERT_TRUE(waitUntil([&] { return showsList(); }));
        EXPECT_EQ(titles(), (QStringList{"FV · #50", "FV · #51"}));
        ++sent;
    }
}

// `count` records from `first`, those whose id is a multiple of `tallEvery` with a UID line.
QByteArray mixedRecords(int first, int count, int tallEvery)
{
    // Starts from the plain records and adds the UID where the id divides evenly. With first 200,
    // count 5 and tallEvery 4, cards 200 and 204 get the third line.
    Json list = Json::parse(records(first, count).toStdString());
    for (Json &record : list)
        if (record["id"].get<int>() % tallEvery == 0)
            record["dgiUid"] = "UID-" + std::to_string(record["id"].get<int>());
    return QByteArray::fromStdString(list.dump());
}

// The three replies place their tall cards differently: every second id, then every third, then
// every fourth. A height left over from the cards shown earlier would therefore appear as a gap or
// an overlap in the loop below.
TEST_F(InvoiceHistoryTest, CardsOfTwoAndThreeLinesStackAfterARefreshAndAnAppendedPage)
{
    openLoaded(pageReply(mixedRecords(1, 20, 2), 1, 2, 25));
    server.enqueue(pageReply(mixedRecords(100, 20, 3), 1, 2, 25));
    QTest::keyClick(screen->listView(), Qt::Key_F5);
    // The list may still hold the former cards when this is first checked, so the wait is for the
    // new first title. value(0) gives an empty string while there are no cards.
    ASSERT_TRUE(waitUntil([&] { return showsList() && titles().value(0) == "FV · #100"; }));
    server.enqueue(pageReply(mixedRecords(200, 5, 4), 2, 2, 25));
    clickNamed(screen, "load-more-button");
    ASSERT_TRUE(waitUntil([&] { return screen->listModel()->cardCount() == 25; }));
    settle();

    InvoiceListView *view = screen->listView();
    InvoiceListModel *model = screen->listModel();
    const int two = view->visualRect(model->cardIndex(0)).height(); // #100: two lines
    // The place where the next card must start. QRect::bottom() is the last row of pixels inside
    // the rectangle, so the following card starts one further down: a card 80 pixels high at 0 has
    // its bottom at 79 and the next begins at 80.
    int top = 0;
    for (int row = 0; row < 25; ++row) {
        SCOPED_TRACE(row);
        const QRect card = view->visualRect(model->cardIndex(row));
        EXPECT_EQ(card.top(), top) << "each card starts where the one above it ends";
        EXPECT_EQ(card.height() > two, !model->card(row).uid.isEmpty());
        // indexAt() must be the inverse of visualRect(), or a click would open another card than
        // the one under the pointer.
        EXPECT_EQ(view->indexAt(card.center()), model->cardIndex(row));
        top = card.bottom() + 1;
    }
    EXPECT_EQ(view->height(), top) << "the list is as tall as its cards";
    EXPECT_FALSE(view->indexAt(QPoint(10, top + 1)).isValid());
}

TEST_F(InvoiceHistoryTest, FailuresShowTheErrorViewAndRetryStartsAgainFromPageOne)
{
    // An error status shows the server's own message as it is. An answer of 200 with the wrong
    // shape gets the loading prefix and the reason. The pagination fields must be JSON integers:
    // the text "1" and the real 1.0 are both refused, not converted.
    const struct
    {
        Reply reply;
        const char *message;
    } cases[] = {
        {Reply::json(500, R"({"error": "Base indisponible."})"), "Base indisponible."},
        {Reply::json(200, R"({"data": {}, "pagination": {}})"),
         "Erreur lors du chargement des factures : La liste des factures reçue est invalide."},
        {Reply::json(200, R"({"data": [], "pagination": {"page": 1, "total": 0}})"),
         "Erreur lors du chargement des factures : « totalPages » de la pagination doit être un entier, pas rien."},
        {Reply::json(200,
                     R"({"data": [], "pagination": {"page": "1", "totalPages": 1, "total": 0}})"),
         "Erreur lors du chargement des factures : « page » de la pagination doit être un entier, pas un texte."},
        {Reply::json(200,
                     R"({"data": [], "pagination": {"page": 1, "totalPages": 1.0, "total": 0}})"),
         "Erreur lors du chargement des factures : « totalPages » de la pagination doit être un entier, pas un réel."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        // Each case opens a new window on the same server, and the reply is copied out of the
        // table.
        openLoaded(c.reply);
        EXPECT_EQ(shownText("invoice-list-error"), QString::fromUtf8(c.message));
        EXPECT_NE(shown("retry-button"), nullptr);
        server.enqueue(pageReply(records(1, 2)));
        clickNamed(screen, "retry-button");
        ASSERT_TRUE(waitUntil([&] { return showsList(); }));
        EXPECT_EQ(titles(), (QStringList{"FV · #1", "FV · #2"}));
    }

    // A failed next page replaces the whole list; "Réessayer" asks for page 1 again.
    openLoaded(pageReply(records(1, 20), 1, 2, 25));
    // The cases above have already filled the request list, so indexes are taken from here: `sent`
    // is the failing page 2 and `sent + 1` the retry.
    const int sent = int(server.requests().size());
    server.enqueue(Reply::json(503, R"({"error": "Service indisponible."})"));
    clickNamed(screen, "load-more-button");
    ASSERT_TRUE(waitUntil([&] { return shown("invoice-list-error") != nullptr; }));
    EXPECT_EQ(shownText("invoice-list-error"), "Service indisponible.");
    server.enqueue(pageReply(records(7, 1)));
    clickNamed(screen, "retry-button");
    ASSERT_TRUE(waitUntil([&] { return showsList(); }));
    EXPECT_EQ(server.requests()[sent + 1].target, "/api/v1/invoices?page=1&perPage=20");
    EXPECT_EQ(titles(), QStringList{"FV · #7"});

    // No answer at all: the prefix and the transport failure's text.
    for (int i = 0; i < 3; ++i)
        server.enqueue(Reply::dropped());
    // With the three queued just above, this makes four dropped replies, so up to four connection
    // attempts in a row fail. Those that weren't used are cleared at the end of the test.
    openLoaded(Reply::dropped());
    EXPECT_TRUE(
        shownText("invoice-list-error").startsWith("Erreur lors du chargement des factures : "));
    // Removes the dropped replies that no request took.
    server.clearReplies();
}

// A loopback server whose requests wait until the test answers each one, in any order.
class ManualServer : public QTcpServer
{
public:
    // One newConnection signal can stand for several connections, so the pending ones are taken in
    // a loop. Each socket belongs to the server and nothing deletes it earlier, so the pointers
    // kept in `m_waiting` last as long as the server does.
    ManualServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    // A request can arrive in several pieces. They are gathered per socket until
                    // the blank line that ends the headers; a request with a body isn't provided
                    // for.
                    m_buffers[socket] += socket->readAll();
                    if (m_buffers[socket].contains("\r\n\r\n")) {
                        m_waiting.append(
                            {m_buffers[socket].left(m_buffers[socket].indexOf("\r\n")), socket});
                        // Emptied so that the same connection can carry another request, which is
                        // then recorded as a new entry.
                        m_buffers[socket].clear();
                    }
                });
            }
        });
        // Port 0 lets the system pick a free port, which baseUrl() reads back.
        listen(QHostAddress::LocalHost, 0);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    // Counts the requests received so far, answered or not: answer() removes nothing. The indexes
    // therefore stay fixed, and a test can answer 1 first and 0 afterwards.
    int waiting() const { return int(m_waiting.size()); }
    QByteArray requestLine(int i) const { return m_waiting[i].first; }
    // Content-Length is counted in bytes, as QByteArray::size() gives it, so accented text is
    // announced correctly. write() only buffers, and the data leaves once the event loop runs.
    void answer(int i, const QByteArray &body)
    {
        m_waiting[i].second->write(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

private:
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<std::pair<QByteArray, QTcpSocket *>> m_waiting;
};

TEST_F(InvoiceHistoryTest, WhenFirstPageLoadsCrossOnlyTheLastOneStartedIsApplied)
{
    // Both orders of arrival are tried. The older load is the unfiltered one that opens the
    // screen, the newer one comes from the chip.
    for (const bool lateAnswerLast : {true, false}) {
        SCOPED_TRACE(lateAnswerLast ? "older answer last" : "older answer first");
        ManualServer manual;
        open(std::nullopt, manual.baseUrl());
        // The chip is clicked only after the first request has arrived, so index 0 is surely the
        // older load and index 1 the filtered one.
        ASSERT_TRUE(waitUntil([&] { return manual.waiting() == 1; }));
        chip("confirmed")->click();
        ASSERT_TRUE(waitUntil([&] { return manual.waiting() == 2; }));
        EXPECT_TRUE(manual.requestLine(1).contains("status=confirmed"));

        // The two answers differ in number and in ids, so a mix of them, or the wrong one applied,
        // shows both in the titles and in the counter.
        const QByteArray older = pageBody(records(1, 3), 1, 1, 3);
        const QByteArray newer = pageBody(records(9, 1), 1, 1, 1);
        if (lateAnswerLast) {
            manual.answer(1, newer);
            ASSERT_TRUE(waitUntil([&] { return showsList(); }));
            manual.answer(0, older);
        } else {
            manual.answer(0, older);
            settle();
            EXPECT_TRUE(showsRing()) << "the older answer is not shown";
            manual.answer(1, newer);
        }
        ASSERT_TRUE(waitUntil([&] { return showsList(); }));
        // When the older answer comes last, the list is already up and the wait above returns at
        // once. This pause gives that answer time to arrive and to do its damage if it were
        // applied.
        QTest::qWait(50);
        settle();
        EXPECT_EQ(titles(), QStringList{"FV · #9"});
        EXPECT_EQ(shownText("invoice-count"), "1 facture(s)");
        EXPECT_TRUE(chip("confirmed")->isChecked());
        // `manual` is local to the loop, so the screen must be gone before the server it talks to.
        root.reset();
        settle();
    }
}

TEST_F(InvoiceHistoryTest, ACardOpensItsDetailByClickOrEnterAndTheListIsKept)
{
    // The second record has a field, "extra", that the list has no use for. The detail must still
    // receive it, which shows that the whole record is passed on and not just what the card
    // displays.
    openLoaded(pageReply(R"([{"id": 1, "type": "FV", "status": "confirmed"},
                             {"id": 2, "type": "EV", "status": "cancelled", "extra": [1, 2]}])"));
    InvoiceListView *view = screen->listView();
    const QModelIndex second = screen->listModel()->cardIndex(1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(second).center());
    auto *detail = qobject_cast<InvoiceDetailScreen *>(root->top());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->invoice(),
              Json::parse(R"({"id": 2, "type": "EV", "status": "cancelled", "extra": [1, 2]})"));
    clickNamed(detail, "back-button");
    settle();
    EXPECT_EQ(root->top(), screen);
    EXPECT_EQ(server.requests().size(), 1) << "coming back does not reload";

    view->setFocus();
    // Down and Up return to the first card, so Return must open id 1. The mouse opened id 2, so a
    // current card left over from the click would be noticed.
    view->setCurrentIndex(screen->listModel()->cardIndex(0));
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_Return);
    detail = qobject_cast<InvoiceDetailScreen *>(root->top());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(jsonMember(detail->invoice(), "id"), 1);
}

TEST_F(InvoiceHistoryTest, TheKeyboardAloneFiltersLoadsMoreAndKeepsItsPlace)
{
    openLoaded(pageReply(records(1, 20), 1, 2, 22));
    QPushButton *confirmed = chip("confirmed");
    confirmed->setFocus();
    // The filtered answer again has page 1 of 2, so that the "load more" button is there for the
    // second half of the test.
    server.enqueue(pageReply(records(1, 20), 1, 2, 22));
    QTest::keyClick(confirmed, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return showsList(); }));
    EXPECT_EQ(server.requests()[1].target, "/api/v1/invoices?page=1&perPage=20&status=confirmed");
    EXPECT_EQ(screen->focusWidget(), confirmed)
        << "the chip keeps the focus after the reload "
        << (screen->focusWidget() ? screen->focusWidget()->objectName().toStdString() + " "
                    + screen->focusWidget()->metaObject()->className()
                                  : "none");

    // Tab goes on from the chips to the cards, where Home and End stop at the first and last.
    QTest::keyClick(chip("cancelled"), Qt::Key_Tab);
    ASSERT_EQ(screen->focusWidget(), screen->listView());
    QTest::keyClick(screen->listView(), Qt::Key_End);
    // Cards are counted from zero: index 19 is the twentieth and last one loaded.
    EXPECT_EQ(screen->listView()->currentIndex(), screen->listModel()->cardIndex(19));
    QTest::keyClick(screen->listView(), Qt::Key_Home);
    QTest::keyClick(screen->listView(), Qt::Key_Up);
    EXPECT_EQ(screen->listView()->currentIndex(), screen->listModel()->cardIndex(0));

    auto *more = shown<QPushButton>("load-more-button");
    ASSERT_NE(more, nullptr);
    more->setFocus();
    settle();
    EXPECT_EQ(screen->listColumn()->verticalScrollBar()->value(),
              screen->listColumn()->verticalScrollBar()->maximum())
        << "the focused button is scrolled into view";
    // After this last page the button that has the focus disappears. The focus must move to the
    // first of the added cards, index 20 as indexes 0 to 19 were there before, so the keyboard
    // user goes on from where the list grew.
    server.enqueue(pageReply(records(21, 2), 2, 2, 22));
    QTest::keyClick(more, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !screen->state()->loadingMore(); }));
    settle();
    EXPECT_EQ(screen->focusWidget(), screen->listView())
        << "the last page's first card takes the focus";
    EXPECT_EQ(screen->listView()->currentIndex(), screen->listModel()->cardIndex(20));
}

TEST_F(InvoiceHistoryTest, EverythingTheListShowsIsInTheAccessibilityTree)
{
    // Two records on page 1 of 2 are enough to have the counter, the button and the cards on
    // screen at the same time.
    openLoaded(pageReply(records(41, 2), 1, 2, 22));
    const std::vector<AccessibleNode> tree = accessibleTree(screen);
    // The role expected follows from the text: the one beginning with "2" is the counter, a static
    // text, and the other one is the button.
    for (const char *name : {"22 facture(s)", "Charger plus"})
        EXPECT_NE(findAccessible(tree,
                                 name[0] == '2' ? QAccessible::StaticText : QAccessible::PushButton,
                                 QString::fromUtf8(name)),
                  nullptr)
            << name;
    // The chips are toggles, read as check boxes.
    for (const char *chip : {"Toutes", "Confirmées", "Annulées", "En attente"})
        EXPECT_NE(findAccessible(tree, QAccessible::CheckBox, QString::fromUtf8(chip)), nullptr)
            << chip;
    // Each card, by its lines and by its identifier.
    const AccessibleNode *card =
        findAccessible(tree, QAccessible::ListItem,
                       QStringLiteral("FV · #42, 05/03/2024 09:07 · Confirmée, 42 000 FCFA"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->description, "invoice-42");
    // Joining the names into one string makes a failure print which controls have no accessible
    // name.
    EXPECT_EQ(unnamedControls(tree).join('\n').toStdString(), "");
}

// Confirms an invoice from its detail and checks that the card behind it follows. The detail's
// change has to reach the history's state and its model without another list request.
TEST_F(InvoiceHistoryTest, WhatTheDetailChangesShowsOnItsCard)
{
    openLoaded(pageReply(R"([{"id": 7, "type": "FV", "status": "awaiting_confirmation",
        "createdAt": "2024-03-05T09:07:44", "dgiTotal": 5000}])"));
    InvoiceListView *view = screen->listView();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(screen->listModel()->cardIndex(0)).center());
    auto *detail = qobject_cast<InvoiceDetailScreen *>(root->top());
    ASSERT_NE(detail, nullptr);
    server.enqueue(Reply::json(200, R"({"id": 7, "type": "FV", "status": "confirmed",
        "createdAt": "2024-03-05T09:07:44", "dgiTotal": 5000,
        "dgiResponses": {"confirmation": {"codeMECeFDGI": "TEST-K7PQ-4M2X-9RZA-LW3D"}}})"));
    clickNamed(detail, "confirm-invoice-button");
    ASSERT_TRUE(waitUntil([&] { return openDialog(detail) != nullptr; }));
    clickNamed(openDialog(detail), "confirm-live-dialog-button");
    // The revision tells that the server's answer has been taken into the detail's invoice. Going
    // back earlier could leave the card with its former state.
    ASSERT_TRUE(waitUntil([&] { return detail->state()->invoiceRevision() == 1; }));
    EXPECT_EQ(server.requests().last().target, "/api/v1/invoices/7/confirm");

    clickNamed(detail, "back-button");
    settle();
    // One request for the list and one for the confirmation.
    EXPECT_EQ(server.requests().size(), 2) << "coming back does not reload";
    EXPECT_EQ(screen->listModel()->card(0).subtitle, "05/03/2024 09:07 · Confirmée");
    EXPECT_EQ(screen->listModel()->card(0).icon, IconName::verified);
    EXPECT_EQ(jsonMember(screen->state()->invoice(0), "status"), "confirmed");
}

// Closing the screen while a load is in flight: nothing shows afterwards and nothing touches the
// screen once it is gone.
TEST_F(InvoiceHistoryTest, ClosingWhileALoadIsInFlightLeavesNoTrace)
{
    for (const bool nextPage : {false, true}) {
        SCOPED_TRACE(nextPage ? "next page" : "first page");
        if (nextPage) {
            openLoaded(pageReply(records(1, 20), 1, 2, 25));
            server.enqueue(Reply::held());
            clickNamed(screen, "load-more-button");
        } else {
            open(Reply::held());
        }
        ASSERT_TRUE(server.waitForRequests(nextPage ? 2 : 1));
        // Popping must destroy the screen even though its request is still open; the null QPointer
        // below confirms it.
        root->pop();
        settle();
        EXPECT_TRUE(screen.isNull());
        // Only now does the request end, with a failure and no screen left to receive it. A
        // callback still tied to the screen would run on a deleted object here.
        server.dropConnections();
        settle();
        // Just the bottom screen is left: the late failure has put nothing on top of it.
        EXPECT_EQ(root->depth(), 1);
        root.reset();
        server.clearReplies();
        settle();
    }
}

TEST(InvoiceHistoryInFlightTest, ClosingTheWindowDuringLoadsIsSafe)
{
    // Declared before `root`, so it outlives the window if an ASSERT ends the test early.
    RecordingServer server;
    server.enqueue(Reply::held());
    auto root = std::make_unique<Navigator>();
    auto *screen =
        new InvoiceHistoryScreen(Json::object(), server.baseUrl(), QStringLiteral("tok"));
    root->push(screen);
    root->show();
    ASSERT_TRUE(server.waitForRequests(1));
    // A second first-page load crossing the first one.
    server.enqueue(Reply::held());
    // Unlike during a next-page load, a refresh during a first-page load isn't ignored: it starts
    // a second request, so two are open when the window is destroyed.
    QTest::keyClick(screen, Qt::Key_F5);
    ASSERT_TRUE(server.waitForRequests(2));
    // Here the whole Navigator goes, not just one screen popped from it, and both requests fail
    // only afterwards.
    root.reset();
    settle();
    server.dropConnections();
    settle();
}

TEST(HomeToInvoiceHistory, TheHistoryButtonOpensTheHistoryWithTheSession)
{
    RecordingServer server;
    server.enqueue(pageReply("[]", 1, 0, 0));
    Navigator root;
    root.push(new InvoiceTypeSelectionScreen(Session{Json::object(), server.baseUrl(),
                                                     QStringLiteral("tok"), QString(),
                                                     server.baseUrl(), true}));
    root.show();
    clickNamed(root.top(), "invoice-history-button");
    // The history is on top as soon as the click returns. The request is then checked for the
    // server address and the token taken over from the session.
    ASSERT_NE(qobject_cast<InvoiceHistoryScreen *>(root.top()), nullptr);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requests()[0].target, "/api/v1/invoices?page=1&perPage=20");
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer tok");
}

// The history opened as the home screen opens it: the first page, then what the server offers.
class InvoiceHistoryFeaturesTest : public InvoiceHistoryTest
{
protected:
    // The fourth constructor argument, given as nullopt, makes the screen ask the server what it
    // offers; the three-argument form in open() sends the page request alone. Replies go out in
    // order of arrival, so the page's reply must be queued before the server's information.
    void openAsking(Reply firstPage, Reply serverInfo)
    {
        // Taken before anything is sent. A test that opens several screens finds the page request
        // at `first`, the server-info request at `first + 1` and its own requests from `first +
        // 2`.
        first = int(server.requests().size());
        server.enqueue(std::move(firstPage));
        server.enqueue(std::move(serverInfo));
        root = std::make_unique<Navigator>();
        root->resize(1000, 700);
        root->push(new BottomScreen);
        screen =
            new InvoiceHistoryScreen(user, server.baseUrl(), QStringLiteral("tok"), std::nullopt);
        root->push(screen);
        root->show();
        ASSERT_TRUE(server.waitForRequests(first + 2));
        EXPECT_EQ(server.requests()[first].target, "/api/v1/invoices?page=1&perPage=20");
        EXPECT_EQ(server.requests()[first + 1].target, "/api/v1/server-info");
    }
    // Opens the history against a server that offers everything, its first page loaded.
    void openWithFeatures(Reply firstPage = pageReply(records(1, 20), 1, 2, 25))
    {
        openAsking(std::move(firstPage), Reply::json(200, R"({"version": "1.0.0", "features":
            ["invoice-search", "invoice-period", "invoice-type", "period-summary",
             "invoice-export-csv"]})"));
        // The filters appear only once the server's answer has been handled. From here two
        // requests are recorded, so a test's first own request has index 2.
        ASSERT_TRUE(waitUntil([&] { return filters() != nullptr && showsList(); }));
    }
    QWidget *filters() const { return shown("invoice-filters"); }
    QComboBox *periodChoice() const { return shown<QComboBox>("period-choice"); }
    // Picks the period choice at `index` as a user does.
    void choosePeriod(int index)
    {
        // setCurrentIndex() alone doesn't emit `activated`, which Qt keeps for a choice made by
        // the user, so it is emitted by hand. It is also emitted when the index stays the same,
        // which is how choosing the period in force again is tested.
        periodChoice()->setCurrentIndex(index);
        emit periodChoice()->activated(index);
    }
    // Waits for the request after the `sent` first ones; its target.
    QByteArray nextTarget(int sent)
    {
        // EXPECT is used because ASSERT needs a function returning void. If the request never
        // came, value() returns an empty entry and the caller's comparison fails without an index
        // out of range.
        EXPECT_TRUE(server.waitForRequests(sent + 1));
        EXPECT_TRUE(waitUntil([&] { return showsList() && !screen->state()->loadingMore(); }));
        return server.requests().value(sent).target;
    }
    // The place of the first request of the screen opened last.
    int first = 0;

    static QByteArray periodQuery(PeriodChoice choice)
    {
        // Accepts only the choices that periodOf() turns into dates, this month and last month,
        // since the result is dereferenced unchecked. On 31 March 2024 last month gives
        // "&from=2024-02-01&to=2024-02-29". Callers whose query starts with it cut the leading "&"
        // with mid(1).
        const DatePeriod period = *periodOf(choice, QDate::currentDate());
        return "&from=" + period.from.toString(Qt::ISODate).toLatin1()
            + "&to=" + period.to.toString(Qt::ISODate).toLatin1();
    }
};

TEST_F(InvoiceHistoryFeaturesTest, WithoutTheFeaturesTheHistoryStaysTheStatusFilterAlone)
{
    // Four ways of not offering anything: an unknown route, a server error, an empty feature list
    // and a page that isn't JSON. In each the history must work as usual and show no error on
    // account of this second request.
    const struct
    {
        const char *name;
        Reply serverInfo;
    } cases[] = {
        {"404", Reply::json(404, R"({"error": "Route inconnue."})")},
        {"refused", Reply::json(500, R"({"error": "Erreur interne."})")},
        {"no feature", Reply::json(200, R"({"version": "0.9", "features": []})")},
        {"not JSON", Reply::json(200, "<html></html>", "text/html")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        openAsking(pageReply(records(1, 3)), c.serverInfo);
        ASSERT_TRUE(waitUntil([&] { return showsList(); }));
        // The wait is expected to run out: the filters must stay away for the full 300 ms.
        EXPECT_FALSE(waitUntil([&] { return filters() != nullptr; }, 300));
        EXPECT_EQ(screen->findChild<QLineEdit *>(), nullptr);
        EXPECT_EQ(shownText("invoice-count"), "3 facture(s)");
        EXPECT_EQ(titles(), (QStringList{"FV · #1", "FV · #2", "FV · #3"}));

        server.enqueue(pageReply(records(1, 1)));
        chip("confirmed")->click();
        EXPECT_EQ(nextTarget(first + 2), "/api/v1/invoices?page=1&perPage=20&status=confirmed");
        root.reset();
        settle();
    }
}

TEST_F(InvoiceHistoryFeaturesTest, TheSearchAndThePeriodJoinTheStatusInEveryPageRequest)
{
    // The requests that follow are numbered from 2, and each one must carry the filters chosen
    // before it, in the order status, q, from and to.
    openWithFeatures();
    auto *search = shown<QLineEdit>("invoice-search-field");
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->accessibleName(), "Rechercher une facture");
    EXPECT_EQ(periodChoice()->currentText(), "Toutes les dates");
    QStringList choices;
    for (int i = 0; i < periodChoice()->count(); ++i)
        choices << periodChoice()->itemText(i);
    EXPECT_EQ(choices, (QStringList{"Toutes les dates", "Ce mois-ci", "Mois dernier", "Période…"}));

    // Ctrl+F goes to the search, Enter searches; the counter says how many match.
    QTest::keySequence(screen->listView(), QKeySequence::Find);
    EXPECT_EQ(screen->focusWidget(), search);
    typeInto(screen, "invoice-search-field", QStringLiteral("  Épicerie Zoé "));
    // The typed text has spaces around it. They are trimmed, and the rest is percent-encoded as
    // UTF-8: "É" becomes %C3%89, "é" %C3%A9 and the inner space %20.
    server.enqueue(pageReply(records(30, 2), 1, 1, 2));
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(nextTarget(2), "/api/v1/invoices?page=1&perPage=20&q=%C3%89picerie%20Zo%C3%A9");
    EXPECT_EQ(shownText("invoice-count"), "2 facture(s)");
    EXPECT_EQ(titles(), (QStringList{"FV · #30", "FV · #31"}));

    server.enqueue(pageReply(records(30, 20), 1, 2, 22));
    chip("confirmed")->click();
    EXPECT_EQ(nextTarget(3),
              "/api/v1/invoices?page=1&perPage=20&status=confirmed&q=%C3%89picerie%20Zo%C3%A9");

    server.enqueue(pageReply(records(30, 20), 1, 2, 22));
    // Index 2 is "Mois dernier" in the list of choices checked above.
    choosePeriod(2);
    EXPECT_EQ(nextTarget(4),
              "/api/v1/invoices?page=1&perPage=20&status=confirmed"
              "&q=%C3%89picerie%20Zo%C3%A9"
                  + periodQuery(PeriodChoice::lastMonth));
    EXPECT_EQ(shownText("period-range"),
              periodText(*periodOf(PeriodChoice::lastMonth, QDate::currentDate())));

    server.enqueue(pageReply(records(50, 2), 2, 2, 22));
    clickNamed(screen, "load-more-button");
    EXPECT_EQ(nextTarget(5),
              "/api/v1/invoices?page=2&perPage=20&status=confirmed"
              "&q=%C3%89picerie%20Zo%C3%A9"
                  + periodQuery(PeriodChoice::lastMonth));
    EXPECT_EQ(screen->listModel()->cardCount(), 22);

    // Choosing the period in force again does nothing; another one starts from page 1.
    choosePeriod(2);
    settle();
    // Two requests from the opening and four from the search, the chip, the period and the next
    // page; the repeated choice adds none.
    EXPECT_EQ(server.requests().size(), 6);
    server.enqueue(pageReply(records(1, 2)));
    choosePeriod(1);
    EXPECT_EQ(nextTarget(6),
              "/api/v1/invoices?page=1&perPage=20&status=confirmed"
              "&q=%C3%89picerie%20Zo%C3%A9"
                  + periodQuery(PeriodChoice::thisMonth));

    // The arrow searches too; a blank search and all dates filter nothing.
    server.enqueue(pageReply(records(1, 2)));
    choosePeriod(0);
    EXPECT_EQ(nextTarget(7),
              "/api/v1/invoices?page=1&perPage=20&status=confirmed"
              "&q=%C3%89picerie%20Zo%C3%A9");
    EXPECT_EQ(shownText("period-range"), "");
    // Nothing is left of three spaces once trimmed, so `q` must be absent from the request and not
    // sent empty.
    typeInto(screen, "invoice-search-field", QStringLiteral("   "));
    server.enqueue(pageReply(records(1, 2)));
    clickNamed(screen, "invoice-search-button");
    EXPECT_EQ(nextTarget(8), "/api/v1/invoices?page=1&perPage=20&status=confirmed");
    EXPECT_EQ(unnamedControls(accessibleTree(screen)).join('\n').toStdString(), "");
}

TEST_F(InvoiceHistoryFeaturesTest, PeriodAsksForTwoDatesAndACancelledDialogKeepsThePeriod)
{
    openWithFeatures();
    // Looked up anew each time, because the dialog is asked for more than once and a kept pointer
    // would refer to the one closed before.
    const auto dialog = [&] { return qobject_cast<QDialog *>(openDialog(screen)); };
    const auto dateEdit = [&](const char *name) {
        return dialog()->findChild<QDateEdit *>(QString::fromLatin1(name));
    };

    choosePeriod(3);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(dialog()->objectName(), "period-dialog");
    dateEdit("period-from")->setDate(QDate(2024, 3, 5));
    dateEdit("period-to")->setDate(QDate(2024, 3, 1));
    EXPECT_EQ(dateEdit("period-to")->date(), QDate(2024, 3, 5)) << "never before the start";
    // A valid end date, as the earlier one was pulled up to the start date. Both days chosen
    // appear in the request as they are.
    dateEdit("period-to")->setDate(QDate(2024, 3, 31));
    server.enqueue(pageReply(records(1, 2)));
    clickNamed(dialog(), "period-apply-button");
    EXPECT_EQ(nextTarget(2), "/api/v1/invoices?page=1&perPage=20&from=2024-03-05&to=2024-03-31");
    EXPECT_EQ(periodChoice()->currentText(), "Période…");
    EXPECT_EQ(shownText("period-range"), "Du 05/03/2024 au 31/03/2024");

    // Asked again, the dialog starts from the period in force; cancelled, nothing changes.
    choosePeriod(3);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(dateEdit("period-from")->date(), QDate(2024, 3, 5));
    clickNamed(dialog(), "period-cancel-button");
    ASSERT_TRUE(waitUntil([&] { return dialog() == nullptr; }));
    settle();
    // The opening's two requests and the applied period: cancelling sends nothing.
    EXPECT_EQ(server.requests().size(), 3);
    EXPECT_EQ(shownText("period-range"), "Du 05/03/2024 au 31/03/2024");

    server.enqueue(pageReply(records(1, 2)));
    choosePeriod(1);
    nextTarget(3);
    choosePeriod(3);
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    // The combo box already stands on "Période…" while the dialog is open. Rejecting must put it
    // back on the choice in force, or it would announce a filter the list doesn't have.
    dialog()->reject();
    ASSERT_TRUE(waitUntil([&] { return periodChoice()->currentText() == "Ce mois-ci"; }));
    EXPECT_EQ(server.requests().size(), 4);
}

TEST(HistoryPeriod, MonthsRunFromTheirFirstToTheirLastDay)
{
    // The dates are the awkward ones: a February of 29 days, the step back from 31 March to a
    // shorter month, and 1 January, whose previous month lies in the year before. "allDates" has
    // no period, and "chosen" has none here because its dates come from the dialog.
    const struct
    {
        PeriodChoice choice;
        QDate today;
        std::optional<DatePeriod> period;
    } cases[] = {
        {PeriodChoice::thisMonth, QDate(2024, 2, 10), DatePeriod{{2024, 2, 1}, {2024, 2, 29}}},
        {PeriodChoice::lastMonth, QDate(2024, 3, 31), DatePeriod{{2024, 2, 1}, {2024, 2, 29}}},
        {PeriodChoice::lastMonth, QDate(2025, 1, 1), DatePeriod{{2024, 12, 1}, {2024, 12, 31}}},
        {PeriodChoice::allDates, QDate(2025, 1, 1), std::nullopt},
        {PeriodChoice::chosen, QDate(2025, 1, 1), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(periodOf(c.choice, c.today), c.period);
    }
    EXPECT_EQ(periodFileName(QStringLiteral("factures"), cases[0].period, QStringLiteral("csv")),
              "factures_2024-02-01_2024-02-29.csv");
    EXPECT_EQ(periodFileName(QStringLiteral("factures"), std::nullopt, QStringLiteral("csv")),
              "factures.csv");
}

// The export's file as the server sends it: a byte order mark, the header row, `count` lines.
QByteArray exportFile(int count)
{
    // The client field holds doubled quotes and a line break inside its quotes. Each record thus
    // spans two lines of text, and progress counted by line breaks would come out at twice the
    // number of invoices.
    QByteArray file = "\xEF\xBB\xBF\"Date\";\"Type\";\"Client\"\r\n";
    for (int i = 0; i < count; ++i)
        file += "\"05/03/2024 09:07\";\"FV\";\"Épicerie \"\"Zoé\"\"\r\nbis\"\r\n";
    return file;
}

const QByteArray csvType = "text/csv; charset=utf-8";

class InvoiceExportTest : public InvoiceHistoryFeaturesTest
{
protected:
    // Clicks "Exporter (CSV)" and chooses `path` in the dialog, which proposed `proposed`.
    void exportTo(const QString &path, const QString &proposed)
    {
        clickNamed(screen, "export-csv-button");
        auto *dialog = screen->findChild<QFileDialog *>(QStringLiteral("export-csv-dialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->selectedFiles().value(0).section(u'/', -1), proposed);
        // As the "Save" button does once the user has agreed to replace a file that is there.
        emit dialog->fileSelected(path);
        // Closes the dialog, which doesn't close by itself since the signal was emitted by hand.
        dialog->reject();
        settle();
    }
    QStringList files() const
    {
        // Hidden files are included, so a partial file left next to the chosen one would be found
        // too.
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    static QByteArray contentOf(const QString &path)
    {
        QFile file(path);
        // The fallback text keeps a file that is missing or can't be opened apart from one that is
        // empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
    }

    QTemporaryDir folder;
};

TEST_F(InvoiceExportTest, TheExportIsWrittenAsItArrivesAndTakesTheChosenNameOnlyWhole)
{
    openWithFeatures();
    server.enqueue(pageReply(records(1, 20), 1, 2, 25));
    choosePeriod(2);
    nextTarget(2);

    const QString path = folder.filePath(QStringLiteral("mars.csv"));
    const QByteArray file = exportFile(25);
    // The records are all alike, so a file of 10 is exactly the beginning of a file of 25. Cutting
    // at this size stops right after the tenth record.
    const qsizetype firstPart = exportFile(10).size();
    // Announces the size of the whole file but sends only the first part, so the export stays open
    // until sendMore().
    server.enqueue(Reply::started(csvType, file.size(), file.left(firstPart)));
    exportTo(path,
             periodFileName(QStringLiteral("factures"),
                            periodOf(PeriodChoice::lastMonth, QDate::currentDate()),
                            QStringLiteral("csv")));
    ASSERT_TRUE(server.waitForRequests(4));
    EXPECT_EQ(server.requests()[3].target,
              "/api/v1/invoices/export?" + periodQuery(PeriodChoice::lastMonth).mid(1));
    ASSERT_TRUE(waitUntil([&] {
        return shownText("export-progress-text") == "Export en cours : 10 sur 25 facture(s)";
    }));
    // The bar counts in thousandths of the invoices: 10 of 25 gives 400. Measured in bytes it
    // would be about 412, 537 of 1302, because of the header row.
    EXPECT_EQ(shown<QProgressBar>("export-progress")->value(), 400);
    EXPECT_FALSE(shown<QPushButton>("export-csv-button")->isEnabled());
    EXPECT_FALSE(QFile::exists(path)) << "nothing at the chosen name before the whole file";

    server.sendMore(file.mid(firstPart));
    ASSERT_TRUE(waitUntil([&] { return root->noticeText() == "Export enregistré : " + path; }));
    EXPECT_EQ(contentOf(path), file);
    // Only the chosen name is left, so whatever the export was written to along the way is gone.
    EXPECT_EQ(files(), QStringList{QStringLiteral("mars.csv")});
    EXPECT_EQ(shown("export-panel"), nullptr);
    EXPECT_TRUE(shown<QPushButton>("export-csv-button")->isEnabled());
}

TEST_F(InvoiceExportTest, ACancelledOrFailedExportLeavesWhatWasThere)
{
    openWithFeatures();
    const QString path = folder.filePath(QStringLiteral("factures.csv"));
    {
        // The block closes the file, and so writes its content out, before the first export
        // starts.
        QFile former(path);
        ASSERT_TRUE(former.open(QIODevice::WriteOnly));
        former.write("ancien contenu");
    }
    enum class End { cancel, drop, none };
    // The first two cases announce 5000 bytes but send far fewer, so the export can't finish and
    // waits to be cancelled or cut off. The other two are refused on the answer itself, by its
    // status or its content type.
    const struct
    {
        const char *name;
        Reply reply;
        End end;
        const char *notice;
    } cases[] = {
        {"cancelled", Reply::started(csvType, 5000, exportFile(3)), End::cancel, "Export annulé."},
        {"cut off", Reply::started(csvType, 5000, exportFile(3)), End::drop,
         "Export impossible : La connexion a été coupée par 127.0.0.1:"},
        {"refused", Reply::json(400, R"({"error": "« to » doit être une date AAAA-MM-JJ."})"),
         End::none, "Export impossible : « to » doit être une date AAAA-MM-JJ."},
        {"not CSV", Reply::json(200, R"({"data": []})"), End::none,
         "Export impossible : Le serveur n’a pas envoyé un fichier CSV."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's notice begins with "Export", so the former one is cleared; otherwise the
        // wait below would be met before this case has ended.
        root->showNotice(QString());
        server.enqueue(c.reply);
        exportTo(path, QStringLiteral("factures.csv"));
        if (c.end == End::cancel) {
            ASSERT_TRUE(waitUntil([&] { return shown("export-panel") != nullptr; }));
            // Waits until the three records have been counted, so that the export is stopped with
            // data already received and not before it began.
            ASSERT_TRUE(
                waitUntil([&] { return shownText("export-progress-text").contains(" 3 "); }));
            clickNamed(screen, "cancel-export-button");
        } else if (c.end == End::drop) {
            ASSERT_TRUE(
                waitUntil([&] { return shownText("export-progress-text").contains(" 3 "); }));
            server.dropConnections();
        }
        ASSERT_TRUE(waitUntil([&] { return root->noticeText().startsWith("Export"); }));
        // Only the beginning is compared, as the notice of a cut connection goes on with the
        // server's port.
        EXPECT_TRUE(root->noticeText().startsWith(QString::fromUtf8(c.notice)))
            << root->noticeText().toStdString();
        EXPECT_EQ(contentOf(path), "ancien contenu");
        EXPECT_EQ(files(), QStringList{QStringLiteral("factures.csv")});
        EXPECT_EQ(shown("export-panel"), nullptr);
    }

    // A place that cannot be written: said at once, and nothing asked of the server.
    const int sent = int(server.requests().size());
    root->showNotice(QString());
    // The folder "absent" doesn't exist, so the file can't be created there. The failure must come
    // before the request, hence the unchanged count below.
    exportTo(folder.filePath(QStringLiteral("absent/factures.csv")),
             QStringLiteral("factures.csv"));
    ASSERT_TRUE(waitUntil([&] { return root->noticeText().startsWith("Export"); }));
    EXPECT_TRUE(root->noticeText().startsWith("Export impossible : impossible d’écrire "));
    EXPECT_EQ(server.requests().size(), sent);
}

TEST_F(InvoiceExportTest, ClosingTheHistoryWithAnExportInFlightLeavesNoFile)
{
    openWithFeatures();
    server.enqueue(Reply::started(csvType, 5000, exportFile(3)));
    exportTo(folder.filePath(QStringLiteral("factures.csv")), QStringLiteral("factures.csv"));
    ASSERT_TRUE(waitUntil([&] { return shown("export-panel") != nullptr; }));
    // Closes the history while the export still waits for the rest of its file. The unfinished
    // file must be removed by the closing itself, as the connection is dropped only after the
    // check.
    root->pop();
    settle();
    ASSERT_TRUE(waitUntil([&] { return files().isEmpty(); }));
    root.reset();
    server.dropConnections();
    settle();
}

TEST_F(InvoiceHistoryFeaturesTest, TheSummaryOpensForThePeriodInForce)
{
    openWithFeatures();
    server.enqueue(pageReply(records(1, 2)));
    choosePeriod(1);
    nextTarget(2);
    // Held, so that the summary stays in its loading state: this test is about the period it asks
    // for, not about what it displays.
    server.enqueue(Reply::held());
    clickNamed(screen, "period-summary-button");
    auto *summary = qobject_cast<PeriodSummaryScreen *>(root->top());
    ASSERT_NE(summary, nullptr);
    ASSERT_TRUE(server.waitForRequests(4));
    EXPECT_EQ(server.requests()[3].target,
              "/api/v1/reports/summary?" + periodQuery(PeriodChoice::thisMonth).mid(1));
    // Going back while the summary's request is still open must bring the same history screen to
    // the top again.
    clickNamed(summary, "back-button");
    settle();
    EXPECT_EQ(root->top(), screen);
    server.dropConnections();
    settle();
}

} // namespace
