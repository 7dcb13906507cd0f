/*
 * Builds the client screen and keeps it in step with the state object, which holds the records and
 * runs the requests. User actions start coroutines of that object through launch(); its changed
 * signal comes back to redraw(), which shows one of four pages and refills the model when the list
 * has been replaced. A row number in the model is used as a position in the state's list, so the
 * two must be updated together.
 */
#include "screens/clients/client_management_screen.h"

#include "screens/clients/client_list_model.h"
#include "screens/clients/client_list_view.h"
#include "screens/clients/client_management_screen_state.h"
#include "ui/icons.h"
#include "ui/launch.h"
#include "ui/navigator.h"
#include "ui/progress_ring.h"
#include "ui/search_field.h"
#include "ui/theme.h"
#include "ui/title_bar.h"
#include "ui/widgets.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int addButtonMargin = 24;

// The text doubles as the accessible name, so code that changes one later has to change the other.
// The parent may be null when a page is to adopt the label.
QLabel *centredMessage(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setAccessibleName(text);
    label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11pt;").arg(colorScheme().onSurfaceVariant.name()));
    return label;
}

} // namespace

// The order of the steps matters: the state and the model exist before the build methods connect
// to them, and buildPages() creates the list that the bottom clearance and the tab order need.
ClientManagementScreen::ClientManagementScreen(const QString &apiBaseUrl, const QString &token,
                                               bool selectionMode, QWidget *parent)
    : Screen(parent),
      m_state(new ClientManagementScreenState(this, apiBaseUrl, token, selectionMode)),
      m_model(new ClientListModel(this))
{
    setObjectName(QStringLiteral("client-management-screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#client-management-screen { background: %1; }")
                      .arg(colorScheme().surface.name()));

    auto *titleBar = new TitleBar(selectionMode ? QStringLiteral("Choisir un client")
                                                : QStringLiteral("Gestion des clients"),
                                  this);
    titleBar->addBackButton();
    connect(titleBar, &TitleBar::backRequested, this, [this] {
        // Pops only while this screen is on top; otherwise a late click could close another
        // screen.
        if (Navigator *navigator = Navigator::of(this); navigator && navigator->top() == this)
            navigator->pop();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleBar);
    layout->addWidget(buildSearchField());
    layout->addWidget(buildPages(), 1);

    // Kept out of the layout so that it floats over the pages; placeAddButton() positions it
    // whenever the screen is resized.
    m_addButton = makeButton(QStringLiteral("Ajouter"), ButtonVariant::filled,
                             QStringLiteral("add-client-button"), this);
    m_addButton->setIcon(makeIcon(IconName::personAdd, colorScheme().onPrimary));
    m_addButton->setIconSize(QSize(20, 20));
    m_addButton->setMinimumHeight(52);
    m_addButton->setStyleSheet(
        QStringLiteral("QPushButton { border-radius: 16px; padding: 0 22px; }"));
    // No layout sizes the button, and its height is needed just below: a button 52 high reserves
    // 52 + 48 = 100 pixels under the list.
    m_addButton->adjustSize();
    connect(m_addButton, &QPushButton::clicked, this,
            [this] { launch(m_state->editClient(std::nullopt)); });
    m_list->setBottomClearance(m_addButton->height() + 2 * addButtonMargin);

    setTabOrder(m_list, m_addButton);
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this,
            [this] { m_search->lineEdit()->setFocus(Qt::ShortcutFocusReason); });

    // Connected before the first load, because load() emits this signal as soon as it starts,
    // before it waits for the service.
    connect(m_state, &ClientManagementScreenState::changed, this, &ClientManagementScreen::redraw);
    connect(m_state, &ClientManagementScreenState::noticeRequested, this,
            [this](const QString &text) {
                if (Navigator *navigator = Navigator::of(this))
                    navigator->showNotice(text);
            });
    redraw();
    launch(m_state->load());
}

QWidget *ClientManagementScreen::buildSearchField()
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 16, 16, 4);

    m_search = new SearchField(QStringLiteral("Rechercher un client"),
                               QStringLiteral("client-search-field"),
                               QStringLiteral("client-search-button"), box);
    // load() takes the search text from the state, not from this field, so edits have to be passed
    // on before a search is requested.
    connect(m_search, &TextField::textChanged, m_state,
            &ClientManagementScreenState::setSearchText);
    connect(m_search, &SearchField::searchRequested, this, &ClientManagementScreen::search);
    layout->addWidget(m_search);
    return box;
}

// The pages are made without a parent and belong to the stacked widget once added. The members set
// here are what redraw() later switches between.
QWidget *ClientManagementScreen::buildPages()
{
    m_pages = new QStackedWidget;

    auto *ring = new ProgressRing(colorScheme().primary, 40);
    m_busyPage = centredPage({ring});

    m_error = centredMessage(QString(), QStringLiteral("client-list-error"), nullptr);
    // Replaces the neutral colour that centredMessage() has set.
    m_error->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11pt;").arg(colorScheme().error.name()));
    m_retry = makeButton(QStringLiteral("Réessayer"), ButtonVariant::outlined,
                         QStringLiteral("retry-button"));
    connect(m_retry, &QPushButton::clicked, this, [this] { launch(m_state->load()); });
    m_errorPage = centredPage({m_error, m_retry});

    m_emptyPage = centredPage({centredMessage(QStringLiteral("Aucun client enregistré."),
                                              QStringLiteral("client-list-empty"), nullptr)});

    m_list = new ClientListView(m_state->selectionMode());
    m_list->setModel(m_model);
    connect(m_list, &ClientListView::rowPicked, this, &ClientManagementScreen::pick);
    connect(m_list, &ClientListView::menuRequested, this, &ClientManagementScreen::showRowMenu);

    // The order has no meaning, since redraw() selects a page by pointer and not by number.
    for (QWidget *page : {m_busyPage, m_errorPage, m_emptyPage, static_cast<QWidget *>(m_list)})
        m_pages->addWidget(page);
    return m_pages;
}

void ClientManagementScreen::redraw()
{
    // Keyboard focus on the list (or on "Réessayer") comes back to the page shown after a reload,
    // on the row that was current when it is still listed.
    QWidget *shown = m_pages->currentWidget();
    // The flag is only raised here, never lowered: showing the busy page takes the focus off the
    // list, and the redraw that follows the answer still has to know that it was there.
    if (shown && (shown == focusWidget() || shown->isAncestorOf(focusWidget())))
        m_pagesHadFocus = true;
    // The revision changes only when a load succeeds, so the redraws for the busy and error pages
    // leave the rows and the current one alone.
    if (m_shownRevision != m_state->clientsRevision()) {
        // Has to be read before setClients(), whose reset clears the current index. With no
        // current row this is empty, which matches no identifier.
        const QString current =
            m_list->currentIndex().data(ClientListModel::IdentifierRole).toString();
        m_shownRevision = m_state->clientsRevision();
        m_model->setClients(m_state->clients());
        const QModelIndex again = m_model->indexOfIdentifier(current);
        // Falls back to the first row when the client is gone; in an empty model index(0) is
        // invalid, which leaves no current row.
        m_list->setCurrentIndex(again.isValid() ? again : m_model->index(0));
    }

    // The tests go from the most to the least urgent. After a failed reload the earlier records
    // are still held, so the error has to be tested before the list.
    QWidget *page = m_state->loading()        ? m_busyPage
        : m_state->errorMessage().has_value() ? m_errorPage
        : m_state->clients().empty()          ? m_emptyPage
                                              : static_cast<QWidget *>(m_list);
    m_error->setText(m_state->errorMessage().value_or(QString()));
    m_error->setAccessibleName(m_error->text());
    m_pages->setCurrentWidget(page);
    // Focus waits until the busy page has gone. For a reload begun with the list focused, the
    // first redraw raises the flag and shows the busy page, and the second gives the focus back.
    // The empty page hands it to the search field instead.
    if (m_pagesHadFocus && page != m_busyPage) {
        m_pagesHadFocus = false;
        QWidget *target = page == m_list ? static_cast<QWidget *>(m_list)
            : page == m_errorPage        ? static_cast<QWidget *>(m_retry)
                                         : m_search->lineEdit();
        target->setFocus();
    }
}

void ClientManagementScreen::search() { launch(m_state->load()); }

// A click can arrive when the screen is already closing or covered, and popping then would close
// the wrong screen or answer twice. The row is checked against the current list before it is used
// as a position.
void ClientManagementScreen::pick(const QModelIndex &index)
{
    Navigator *navigator = Navigator::of(this);
    const Json &clients = m_state->clients();
    if (!navigator || navigator->top() != this || !isShown() || !m_state->selectionMode()
        || index.row() < 0 || size_t(index.row()) >= clients.size())
        return;
    navigator->pop(clients[size_t(index.row())]);
}

void ClientManagementScreen::showRowMenu(const QModelIndex &index, const QPoint &position)
{
    const Json &clients = m_state->clients();
    if (m_state->selectionMode() || index.row() < 0 || size_t(index.row()) >= clients.size())
        return;
    // Copied because the actions run later, when a reload may have replaced the list and the row
    // number could mean another client.
    const Json client = clients[size_t(index.row())];

    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("client-menu"));
    menu->setAccessibleName(index.data().toString());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *edit = menu->addAction(QStringLiteral("Modifier"));
    edit->setObjectName(QStringLiteral("edit-client-action"));
    QAction *remove = menu->addAction(QStringLiteral("Supprimer"));
    remove->setObjectName(QStringLiteral("delete-client-action"));
    connect(edit, &QAction::triggered, this,
            [this, client] { launch(m_state->editClient(client)); });
    connect(remove, &QAction::triggered, this,
            [this, client] { launch(m_state->deleteClient(client)); });
    // Returns at once, while the menu is still open; the choice arrives through the connections
    // above, and the menu deletes itself when closed.
    menu->popup(position);
}

// Passes the closing on to the state, which closes its service.
void ClientManagementScreen::closeScreen() { m_state->close(); }

void ClientManagementScreen::resizeEvent(QResizeEvent *event)
{
    Screen::resizeEvent(event);
    placeAddButton();
}

// In a screen of 800 by 600, a button of 140 by 52 goes to (636, 524). Raising it keeps it above
// the pages, which are its siblings.
void ClientManagementScreen::placeAddButton()
{
    m_addButton->move(width() - m_addButton->width() - addButtonMargin,
                      height() - m_addButton->height() - addButtonMargin);
    m_addButton->raise();
}
