/*
 * Lets the user of a session start an invoice, browse past ones, manage clients or log out. The
 * constructor puts a title bar above the content, and clicks lead to handlers that push a new
 * screen on the enclosing Navigator; logging out calls replaceAll() instead, once confirmed. The
 * session is fixed at construction and handed on in parts to the screens opened. Its token is
 * optional: without one the history button is disabled and the client directory answers with a
 * notice, while the invoice form still opens.
 */
#include "screens/home/invoice_type_selection_screen.h"

#include "model/invoice_type.h"
#include "model/user_record.h"
#include "screens/clients/client_management_screen.h"
#include "screens/invoice_form/invoice_form_screen.h"
#include "screens/invoice_history/invoice_history_screen.h"
#include "screens/login/login_screen.h"
#include "ui/dialogs.h"
#include "ui/launch.h"
#include "ui/navigator.h"
#include "ui/theme.h"
#include "ui/title_bar.h"
#include "ui/widgets.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds a label to lie on top of a clickable tile. The attribute makes Qt deliver mouse events as
// if the label were not there, so a click on the words still reaches the button beneath.
QLabel *passiveLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(style);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

InvoiceTypeSelectionScreen::InvoiceTypeSelectionScreen(Session session, QWidget *parent)
    : Screen(parent), m_session(std::move(session))
{
    setObjectName(QStringLiteral("invoice-type-selection-screen"));
    // A QWidget subclass paints no style sheet background without this attribute. The selector
    // below names this object, so the colour does not spread to the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#invoice-type-selection-screen { background: %1; }")
                      .arg(colorScheme().surface.name()));

    auto *titleBar = new TitleBar(QStringLiteral("Nouvelle Facture e-MCF"), this);
    const QColor onPrimary = colorScheme().onPrimary;
    auto *clients =
        makeIconButton(makeIcon(IconName::people, onPrimary), QStringLiteral("Gérer les clients"),
                       QStringLiteral("client-management-button"));
    auto *logout =
        makeIconButton(makeIcon(IconName::logout, onPrimary), QStringLiteral("Se déconnecter"),
                       QStringLiteral("logout-button"));
    titleBar->addAction(clients);
    titleBar->addAction(logout);
    connect(clients, &QToolButton::clicked, this, &InvoiceTypeSelectionScreen::openClients);
    // A click handler cannot wait for a coroutine, so it is handed to launch(); confirmLogout()
    // itself checks that the screen is still there after its wait.
    connect(logout, &QToolButton::clicked, this, [this] { launch(confirmLogout()); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleBar);
    layout->addWidget(buildContent(), 1);
}

// The company panel, the history button and the heading stay in place; the cards take the
// rest of the window and scroll on their own when it is too short for them.
QWidget *InvoiceTypeSelectionScreen::buildContent()
{
    constexpr int margin = 24;
    constexpr int gap = 16;

    // The header and the card grid share the side margin of 24, so the cards line up with the
    // panel. The header has no bottom margin: the 16 pixels above the cards belong to the grid and
    // scroll with it.
    auto *header = new QWidget;
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(margin, margin, margin, 0);
    column->setSpacing(gap);

    column->addWidget(buildCompanyPanel());

    auto *history = makeButton(QStringLiteral("Historique des factures"), ButtonVariant::outlined,
                               QStringLiteral("invoice-history-button"), header);
    history->setIcon(makeIcon(IconName::history, colorScheme().primary));
    history->setMinimumHeight(48);
    // Set once: m_session is const, so whether there is a token cannot change during the life of
    // the screen.
    history->setEnabled(m_session.token.has_value());
    connect(history, &QPushButton::clicked, this, &InvoiceTypeSelectionScreen::openHistory);
    column->addWidget(history);

    column->addSpacing(8);
    auto *heading = new QLabel(QStringLiteral("Choisir le type de facture"), header);
    heading->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    column->addWidget(heading);
    auto *hint =
        new QLabel(QStringLiteral("Sélectionnez le type de document e-MCF à émettre"), header);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(brand::grey.name()));
    column->addWidget(hint);

    // The code is more than a caption: it picks the tile's colour, ends its object name and is
    // what the invoice form receives. The loop that fills the grid counts to four, so a new entry
    // needs a new bound too.
    static const InvoiceTypeCard cards[] = {
        {QStringLiteral("FV"), QStringLiteral("Facture de Vente"),
         QStringLiteral("Vente standard de biens/services au Bénin"), IconName::receipt},
        {QStringLiteral("EV"), QStringLiteral("Facture Exportation"),
         QStringLiteral("Vente de biens/services à l'exportation"), IconName::planeTakeoff},
        {QStringLiteral("FA"), QStringLiteral("Facture d'Avoir"),
         QStringLiteral("Avoir / Note de crédit sur facture existante"), IconName::undo},
        {QStringLiteral("EA"), QStringLiteral("Avoir Exportation"),
         QStringLiteral("Avoir / Note de crédit sur facture export"), IconName::documentReturn},
    };
    auto *cardArea = new QWidget;
    auto *grid = new QGridLayout(cardArea);
    grid->setContentsMargins(margin, gap, margin, margin);
    grid->setSpacing(gap);
    // Fills two columns row by row: FA, at index 2, gets row 2 / 2 = 1 and column 2 % 2 = 0, under
    // FV.
    for (int i = 0; i < 4; ++i)
        grid->addWidget(buildInvoiceTypeCard(cards[i]), i / 2, i % 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(1, 1);

    // Full width, so that its scroll bar runs along the window's edge.
    auto *cardScroll = new QScrollArea;
    cardScroll->setObjectName(QStringLiteral("invoice-type-cards"));
    // Lets the grid grow with the viewport when there is room; below its minimum size it keeps
    // that size and scrolls.
    cardScroll->setWidgetResizable(true);
    cardScroll->setWidget(cardArea);

    auto *content = new QWidget;
    auto *page = new QVBoxLayout(content);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(header);
    page->addWidget(cardScroll, 1);
    return content;
}

// Shows a fallback where the session's user has an empty text, so neither line is left blank: an
// empty ifu reads "IFU : N/A" and an empty name "Entreprise".
QWidget *InvoiceTypeSelectionScreen::buildCompanyPanel()
{
    const QString name = userRecord::companyText(m_session.user, "name");
    const QString ifu = userRecord::companyText(m_session.user, "ifu");

    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("company-panel"));
    panel->setStyleSheet(
        QStringLiteral(
            "#company-panel { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(colorScheme().surfaceContainer.name(), colorScheme().outlineVariant.name()));
    auto *icon = new QLabel(panel);
    icon->setPixmap(
        makeIconPixmap(IconName::building, colorScheme().primary, 32, devicePixelRatioF()));
    auto *nameLabel = new QLabel(name.isEmpty() ? QStringLiteral("Entreprise") : name, panel);
    nameLabel->setObjectName(QStringLiteral("company-name"));
    nameLabel->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
    auto *ifuLabel =
        new QLabel(QStringLiteral("IFU : ") + (ifu.isEmpty() ? QStringLiteral("N/A") : ifu), panel);
    ifuLabel->setObjectName(QStringLiteral("company-ifu"));
    ifuLabel->setStyleSheet(QStringLiteral("color: %1;").arg(brand::grey.name()));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(nameLabel);
    texts->addWidget(ifuLabel);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    row->addWidget(icon);
    row->addLayout(texts, 1);
    return panel;
}

// Makes a tile from a push button without text, with labels laid over it, so that it takes the
// keyboard focus and activates like an ordinary button. Having no text of its own, it needs the
// accessible name and description for screen readers.
QWidget *InvoiceTypeSelectionScreen::buildInvoiceTypeCard(const InvoiceTypeCard &card)
{
    const QColor colour = invoiceTypeColor(card.code);
    auto *tile = new QPushButton;
    tile->setObjectName(QStringLiteral("invoice-type-card-") + card.code);
    tile->setAccessibleName(card.title);
    tile->setAccessibleDescription(card.description);
    tile->setCursor(Qt::PointingHandCursor);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A push button takes its size hint from its own text and icon, not from the layout inside it,
    // so min-height is what reserves room for the labels. Keyboard focus gets the same border as
    // hovering, to show which tile will open.
    tile->setStyleSheet(
        QStringLiteral(
            "QPushButton { background: white; border: 1px solid %1; border-radius: 16px; padding: 12px;"
            " min-height: 140px; }"
            " QPushButton:hover { border: 2px solid %2; }"
            " QPushButton:focus { border: 2px solid %2; }")
            .arg(colorScheme().outlineVariant.name(), colour.name()));

    auto *iconBox = new QLabel(tile);
    iconBox->setFixedSize(56, 56);
    iconBox->setAlignment(Qt::AlignCenter);
    iconBox->setPixmap(makeIconPixmap(card.icon, colour, 30, devicePixelRatioF()));
    // The type's colour at an alpha of 26 out of 255, about a tenth. The channels are written out
    // because name() gives the colour without alpha.
    iconBox->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, 26); border-radius: 12px;")
                               .arg(colour.red())
                               .arg(colour.green())
                               .arg(colour.blue()));
    iconBox->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *code = passiveLabel(card.code,
                              QStringLiteral("color: %1; font-weight: 700; font-size: 12px;"
                                             " letter-spacing: 3px;")
                                  .arg(colour.name()),
                              tile);
    auto *title =
        passiveLabel(card.title, QStringLiteral("font-weight: 700; font-size: 16px;"), tile);
    auto *description =
        passiveLabel(card.description,
                     QStringLiteral("color: %1; font-size: 12px;").arg(brand::grey.name()), tile);
    description->setWordWrap(true);
    for (QLabel *label : {code, title, description})
        label->setAlignment(Qt::AlignCenter);

    auto *column = new QVBoxLayout(tile);
    column->setSpacing(8);
    column->addStretch(1);
    column->addWidget(iconBox, 0, Qt::AlignHCenter);
    column->addWidget(code);
    column->addWidget(title);
    column->addWidget(description);
    column->addStretch(1);

    // The code is copied into the handler, which runs long after the card reference has served.
    connect(tile, &QPushButton::clicked, this, [this, code = card.code] { openInvoiceForm(code); });
    return tile;
}

// The form is created only once a navigator is found, so nothing is left without an owner when
// there is none. The token is passed on still optional, so this works without one.
void InvoiceTypeSelectionScreen::openInvoiceForm(const QString &code)
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(
            new InvoiceFormScreen(code, m_session.user, m_session.apiBaseUrl, m_session.token));
}

void InvoiceTypeSelectionScreen::openHistory()
{
    // The button is disabled without a token; a click cannot come without one.
    if (!m_session.token)
        return;
    // The history asks the server what it offers beyond the status filter.
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(new InvoiceHistoryScreen(m_session.user, m_session.apiBaseUrl,
                                                 *m_session.token, std::nullopt));
}

// This button stays enabled without a token, unlike the history one, so the case is handled here:
// a notice appears and no screen opens.
void InvoiceTypeSelectionScreen::openClients()
{
    if (!m_session.token) {
        if (Navigator *navigator = Navigator::of(this))
            navigator->showNotice(QStringLiteral("Reconnectez-vous pour gérer les clients."));
        return;
    }
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(new ClientManagementScreen(m_session.apiBaseUrl, *m_session.token, false));
}

// The wait for the answer suspends this coroutine, and the screen may be destroyed meanwhile. The
// QPointer lives in the coroutine's frame and becomes null then, so members are read again only
// after it has been checked.
QCoro::Task<> InvoiceTypeSelectionScreen::confirmLogout()
{
    const QPointer<InvoiceTypeSelectionScreen> self(this);
    const std::optional<bool> answer = co_await askConfirmation(
        this,
        {QStringLiteral("Se déconnecter ?"), QStringLiteral("Voulez-vous fermer votre session ?"),
         QStringLiteral("Annuler"), QStringLiteral("Se déconnecter"),
         QStringLiteral("confirm-logout-button")});
    // Only an explicit yes equals true: a refusal and an empty answer both stop here.
    if (answer != true || !stillShown(self))
        co_return;
    // The login screen receives the server addresses and the choice between them, but not the
    // token or the user.
    if (Navigator *navigator = Navigator::of(this))
        navigator->replaceAll(new LoginScreen(m_session.remoteBaseUrl, m_session.localBaseUrl,
                                              m_session.useLocalServer));
}
