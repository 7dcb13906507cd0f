/*
 * Shows one invoice record as a scrolling page of blocks and lets the user act on it, print it or
 * save it as a PDF. The state object holds the record and runs the actions; its changed signal
 * leads to redraw(), which rebuilds the page when the record's revision has moved and otherwise
 * refreshes just the buttons and the error box. buildPage() must first reset the pointers to the
 * former page's widgets and set m_request, which several builders read. Widths are not left to the
 * layouts: applyWidths() sets them after a rebuild and whenever the viewport is resized.
 */
#include "screens/invoice_detail/invoice_detail_screen.h"

#include "model/amounts.h"
#include "model/date_text.h"
#include "model/invoice_record.h"
#include "model/invoice_status.h"
#include "print/invoice_pdf.h"
#include "print/invoice_printing.h"
#include "print/pdf_file.h"
#include "print/print_failure.h"
#include "screens/invoice_form/invoice_form_screen.h"
#include "screens/invoice_form/invoice_form_screen_state.h"
#include "ui/action_button.h"
#include "ui/card.h"
#include "ui/data_table.h"
#include "ui/flow_layout.h"
#include "ui/icons.h"
#include "ui/launch.h"
#include "ui/navigator.h"
#include "ui/qr_code_view.h"
#include "ui/save_dialog.h"
#include "ui/theme.h"
#include "ui/title_bar.h"
#include "ui/widgets.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace invoiceRecord;

namespace {

constexpr int blockGap = 14;
constexpr int pageMargin = 16;
// On a wide window the column stops growing here and stays centred.
constexpr int maxContentWidth = 1000;
// The article column has a fixed width, so a long name wraps instead of pushing the amounts out of
// view.
constexpr int articleColumnWidth = 180;
constexpr int cellPaddingX = 10; // inside the article table's cells, as its style sheet says
constexpr int cellPaddingY = 6;
const QColor headingText(0xD8, 0xE5, 0xF0);   // 0xFFD8E5F0
const QColor headingAccent(0x8E, 0xE0, 0xC1); // 0xFF8EE0C1

// Word wrap is on for labels made here, so long values grow downwards within the fixed widths; a
// caller that needs a single line turns it off again.
QLabel *makeLabel(const QString &text, const QString &style, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(style);
    label->setWordWrap(true);
    return label;
}

// A value the reader may want to copy: selectable with the mouse and the keyboard.
QLabel *selectable(QLabel *label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
    return label;
}

// Gives a text in every case: where formatAmount() yields nothing, the page shows "0 FCFA" rather
// than a gap.
QString amountText(const Json &number)
{
    return formatAmount(number).value_or(QStringLiteral("0 FCFA"));
}

} // namespace

InvoiceDetailScreen::InvoiceDetailScreen(Json invoice, Json user, const QString &apiBaseUrl,
                                         const QString &token, QWidget *parent)
    : Screen(parent), m_state(new InvoiceDetailScreenState(this, std::move(invoice),
                                                           std::move(user), apiBaseUrl, token))
{
    setObjectName(QStringLiteral("invoice-detail-screen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#invoice-detail-screen { background: %1; }")
                      .arg(colorScheme().surface.name()));

    auto *titleBar = new TitleBar(QStringLiteral("Détail de la facture"), this);
    titleBar->addBackButton();
    titleBar->setEndGap(8);
    // pop() acts on whatever screen is on top, so it is called only while that is this one. A
    // repeated click during the change of screen would otherwise remove the screen beneath.
    connect(titleBar, &TitleBar::backRequested, this, [this] {
        if (Navigator *navigator = Navigator::of(this); navigator && navigator->top() == this)
            navigator->pop();
    });
    QToolButton *save =
        makeTitleBarTextButton(QStringLiteral("Enregistrer en PDF"), IconName::download,
                               QStringLiteral("save-pdf-button"));
    connect(save, &QToolButton::clicked, this, &InvoiceDetailScreen::savePdf);
    titleBar->addAction(save);
    QToolButton *print = makeTitleBarTextButton(QStringLiteral("Imprimer"), IconName::print,
                                                QStringLiteral("print-button"));
    connect(print, &QToolButton::clicked, this, &InvoiceDetailScreen::printInvoice);
    titleBar->addAction(print);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("invoice-detail-scroll"));
    // The page is stretched to the viewport's width and never scrolls sideways, since
    // applyWidths() keeps the column within it. The items table has its own horizontal bar for
    // what does not fit.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    m_scroll->setAccessibleName(QStringLiteral("Détail de la facture"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(titleBar);
    layout->addWidget(m_scroll, 1);
    // The viewport is watched rather than the screen because its width also changes when the
    // vertical scroll bar comes or goes, with no change in the window.
    m_scroll->viewport()->installEventFilter(this);

    // The first page is drawn by a direct call, since the state need not emit anything for a
    // record it was given at construction.
    connect(m_state, &InvoiceDetailScreenState::changed, this, &InvoiceDetailScreen::redraw);
    redraw();
}

const Json &InvoiceDetailScreen::invoice() const { return m_state->invoice(); }

// Passes the closing on to the state, which runs the requests.
void InvoiceDetailScreen::closeScreen() { m_state->close(); }

// Runs on each change the state reports. A change that leaves the revision alone, such as an
// action starting or an error appearing, keeps the page and its scroll position and goes straight
// to redrawActions().
void InvoiceDetailScreen::redraw()
{
    if (m_shownRevision != m_state->invoiceRevision()) {
        m_shownRevision = m_state->invoiceRevision();
        // The new record is drawn where the reader was; the control that had the focus is gone
        // with the former page, so the page itself takes it.
        QWidget *former = m_scroll->takeWidget();
        const bool hadFocus = former && former->isAncestorOf(focusWidget());
        // Read before setWidget(), which puts the scroll bars back to zero.
        const int scrolled = m_scroll->verticalScrollBar()->value();
        m_scroll->setWidget(buildPage());
        // takeWidget() made the former page ours to delete; setWidget() would otherwise have
        // deleted it at once. The deletion is deferred because a button on that page may still be
        // emitting the click that led here. Hiding it first keeps it from showing as a window of
        // its own.
        if (former) {
            former->hide();
            former->deleteLater();
        }
        // The widths decide how the text wraps and so how tall the page is, hence they are set
        // before the scroll position is restored.
        applyWidths();
        m_scroll->verticalScrollBar()->setValue(scrolled);
        if (hadFocus)
            m_scroll->setFocus();
    }
    redrawActions();
}

// Builds the whole page from the current record and returns it without a parent; redraw() gives it
// to the scroll area. The blocks are added from top to bottom in reading order.
QWidget *InvoiceDetailScreen::buildPage()
{
    const Json &invoice = m_state->invoice();
    m_request = request(invoice);
    // These still point into the former page, which is about to be deleted. Some builders leave
    // them unset, for instance when there are no articles or no actions, so without the reset
    // redrawActions() and applyWidths() would touch deleted widgets.
    m_headingColumns.clear();
    m_partyCards.clear();
    m_items = nullptr;
    m_itemsNaturalWidth = 0;
    m_actionButtons.clear();
    m_actionError = nullptr;
    m_creditNote = nullptr;

    const std::vector<Json> articles = asMapList(jsonMember(m_request, "items"));
    const std::vector<Json> payments = asMapList(jsonMember(m_request, "payment"));

    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("invoice-detail-content"));
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(blockGap);
    column->addWidget(invoiceHeading(status(invoice)));
    // A null panel means there is nothing to offer, and the layout then gets no empty block or
    // extra gap.
    if (QWidget *actions = buildActions())
        column->addWidget(actions);
    column->addWidget(buildParties(asMap(jsonMember(m_request, "client"))));
    {
        const QString state = statusLabel(status(invoice), StatusLabels::detail);
        QList<QWidget *> rows{
            infoRow(QStringLiteral("Type"), value(jsonMember(invoice, "type"))),
            infoRow(QStringLiteral("État"), state),
            infoRow(QStringLiteral("Date"), formatDate(jsonMember(invoice, "createdAt")))};
        // The two optional rows appear only once their values exist, while the three above are
        // always shown.
        if (!jsonMember(invoice, "dgiUid").is_null())
            rows << infoRow(QStringLiteral("UID de la demande DGI"),
                            value(jsonMember(invoice, "dgiUid")));
        if (!jsonMember(invoice, "confirmedAt").is_null())
            rows << infoRow(QStringLiteral("Date de confirmation"),
                            formatDate(jsonMember(invoice, "confirmedAt")));
        column->addWidget(section(QStringLiteral("Informations de la facture"), rows,
                                  QStringLiteral("invoice-info-section")));
    }
    column->addWidget(buildItems(articles));
    column->addWidget(buildTaxBreakdown(articles));
    column->addWidget(buildPayments(payments));
    column->addWidget(buildTotal());
    column->addWidget(buildSecurity());
    // Takes up spare height, so a short page keeps its blocks together at the top.
    column->addStretch(1);

    // The outer widget fills the viewport and carries the margins; the column inside has a fixed
    // width and is centred in what is left. The horizontal margins, 16 on each side, are the 32
    // pixels that applyWidths() subtracts.
    auto *page = new QWidget;
    auto *centred = new QHBoxLayout(page);
    centred->setContentsMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    centred->addWidget(m_column, 0, Qt::AlignHCenter);
    return page;
}

// Builds the panel of actions that the state allows for the record, or returns null when there are
// none and the invoice is not a confirmed sale. It sets only what depends on the record; busy
// marks, enabling and the error text belong to redrawActions().
QWidget *InvoiceDetailScreen::buildActions()
{
    using Action = InvoiceDetailScreenState::Action;
    struct Look
    {
        Action action;
        const char *text;
        const char *busyText;
        IconName icon;
        const QColor &colour;
        ActionButton::Look look;
        const char *objectName;
    };
    // The order of this table is the order of the buttons, whatever the order of the state's list:
    // with cancel and confirm both allowed, confirm comes first.
    const Look looks[] = {
        {Action::confirm, "Confirmer définitivement", "Confirmation...", IconName::verified,
         actionColor::green, ActionButton::Look::filled, "confirm-invoice-button"},
        {Action::cancel, "Annuler la demande", "Annulation...", IconName::cancel, actionColor::red,
         ActionButton::Look::outlined, "cancel-invoice-button"},
        {Action::verifyConfirmation, "Vérifier la confirmation", "Vérification...",
         IconName::refresh, actionColor::blue, ActionButton::Look::filled,
         "verify-confirmation-button"},
        {Action::verifyCancellation, "Vérifier l'annulation", "Vérification...", IconName::refresh,
         actionColor::orange, ActionButton::Look::outlined, "verify-cancellation-button"},
    };
    const std::vector<Action> actions = m_state->actions();
    // A confirmed sale gets a panel even without actions, because the amount left to credit and
    // the credit note button also live here. The amount itself can still be absent, and its line
    // is then left out.
    const bool sale = m_state->isConfirmedSale();
    const std::optional<Json> remaining =
        sale ? remainingToCredit(m_state->invoice()) : std::nullopt;
    if (actions.empty() && !sale)
        return nullptr;

    auto *panel = new Card;
    panel->setObjectName(QStringLiteral("invoice-actions"));
    panel->setAccessibleName(QStringLiteral("Actions sur la facture"));
    panel->body()->setContentsMargins(16, 16, 16, 16);
    panel->body()->setSpacing(12);
    if (remaining) {
        auto *line =
            makeLabel(QStringLiteral("Reste à créditer : ") + amountText(*remaining),
                      QStringLiteral("font-weight: 600; color: %1;").arg(brand::navy.name()));
        line->setObjectName(QStringLiteral("credit-remaining"));
        line->setAccessibleName(line->text());
        panel->body()->addWidget(line);
    }
    // Created with the panel even when there is no error, so that a later failure can be shown
    // without rebuilding the page.
    m_actionError = makeErrorBox(QStringLiteral("detail-error-box"));
    panel->body()->addWidget(m_actionError);
    for (const Look &look : looks) {
        if (std::find(actions.begin(), actions.end(), look.action) == actions.end())
            continue;
        // A filled button is painted in its colour and so needs a white icon; an outlined one
        // draws the icon in the colour itself.
        auto *button = new ActionButton(
            QString::fromUtf8(look.text),
            makeIcon(look.icon,
                     look.look == ActionButton::Look::filled ? QColor(Qt::white) : look.colour),
            look.colour, look.look, QString::fromLatin1(look.objectName));
        button->setBusyText(QString::fromUtf8(look.busyText));
        // Confirming and cancelling go through the state's dialog methods, while the two
        // verifications run directly. The action is captured by value because the table is local
        // to this method. With the state as context, the connection ends when the state does.
        connect(button, &QPushButton::clicked, m_state, [this, action = look.action] {
            if (action == Action::confirm)
                launch(m_state->confirmWithDialog());
            else if (action == Action::cancel)
                launch(m_state->cancelWithDialog());
            else
                launch(m_state->run(action));
        });
        panel->body()->addWidget(button);
        m_actionButtons.append({look.action, button});
    }
    // Kept apart from m_actionButtons because it opens a form instead of running an action: it is
    // disabled while one runs but has no busy look.
    if (m_state->canCreateCreditNote()) {
        m_creditNote = new ActionButton(
            QStringLiteral("Créer un avoir"), makeIcon(IconName::documentReturn, brand::navy),
            brand::navy, ActionButton::Look::outlined, QStringLiteral("create-credit-note-button"));
        connect(m_creditNote, &QPushButton::clicked, this, &InvoiceDetailScreen::openCreditNote);
        panel->body()->addWidget(m_creditNote);
    }
    return panel;
}

// Brings the panel in line with the state without rebuilding it. The panel and the credit note
// button may not exist, hence the null checks.
void InvoiceDetailScreen::redrawActions()
{
    if (m_actionError)
        showErrorBox(m_actionError, m_state->errorMessage());
    // Empty when nothing runs, and then equal to no action. While a cancellation runs, the cancel
    // button looks busy and the others are merely disabled, so a second action cannot be started
    // by a click.
    const std::optional<InvoiceDetailScreenState::Action> running = m_state->running();
    for (const auto &[action, button] : std::as_const(m_actionButtons)) {
        button->setBusy(running == action);
        button->setEnabled(!running);
    }
    if (m_creditNote)
        m_creditNote->setEnabled(!running);
}

// Checks everything again at the click: being on top keeps a double click from pushing two forms,
// and the state may no longer allow a credit note. creditNoteOf() can also return null, in which
// case nothing opens.
void InvoiceDetailScreen::openCreditNote()
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator || navigator->top() != this || !m_state->canCreateCreditNote())
        return;
    InvoiceFormScreen *form = InvoiceFormScreen::creditNoteOf(
        m_state->invoice(), m_state->user(), m_state->apiBaseUrl(), m_state->token());
    if (!form)
        return;
    // The remainder shown here follows the credit notes confirmed from that form.
    connect(form->state(), &InvoiceFormScreenState::creditNoteConfirmed, m_state,
            &InvoiceDetailScreenState::countCreditNote);
    navigator->push(form);
}

// Lays out two columns, the seller on the left and the invoice's identity on the right. They are
// recorded in m_headingColumns for applyWidths() to size. The parameter hides the status()
// function here, so the caller passes the text in.
QWidget *InvoiceDetailScreen::invoiceHeading(const QString &status)
{
    auto *heading = new QFrame;
    heading->setObjectName(QStringLiteral("invoice-heading"));
    heading->setStyleSheet(
        QStringLiteral("#invoice-heading { background: %1; border-radius: 12px; }")
            .arg(brand::navy.name()));
    auto *flow = new FlowLayout(12, 12, heading);
    flow->setContentsMargins(20, 20, 20, 20);
    flow->setSpreadLine(true);

    const Json &invoice = m_state->invoice();
    const Json operatorMap = asMap(jsonMember(m_request, "operator"));
    auto *left = new QWidget;
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(6);
    auto *company =
        selectable(makeLabel(value(jsonMember(invoice, "companyName")),
                             QStringLiteral("color: white; font-size: 20px; font-weight: 700;")));
    company->setObjectName(QStringLiteral("heading-company"));
    auto *seller = selectable(makeLabel(
        QStringLiteral("IFU vendeur : ") + value(jsonMember(invoice, "ifu"))
            + QStringLiteral("  \u00B7  Opérateur : ") + value(jsonMember(operatorMap, "name")),
        QStringLiteral("color: %1;").arg(headingText.name())));
    seller->setObjectName(QStringLiteral("heading-seller"));
    leftColumn->addWidget(company);
    leftColumn->addWidget(seller);
    leftColumn->addStretch(1);

    auto *right = new QWidget;
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(0);
    auto *kind = makeLabel(QStringLiteral("FACTURE NORMALISÉE"),
                           QStringLiteral("color: %1; font-size: 11px; font-weight: 700;"
                                          " letter-spacing: 1.2px;")
                               .arg(headingAccent.name()));
    // The title is the code given at confirmation. Before there is one, value() returns the
    // placeholder text, which is recognised by comparison and replaced with the type: an FV
    // invoice reads "Facture FV".
    QString title = value(jsonMember(confirmation(invoice), "codeMECeFDGI"));
    if (title == missingValue())
        title = QStringLiteral("Facture ") + value(jsonMember(invoice, "type"));
    auto *titleLabel = selectable(
        makeLabel(title, QStringLiteral("color: white; font-size: 18px; font-weight: 700;")));
    titleLabel->setObjectName(QStringLiteral("heading-title"));
    auto *reference = selectable(
        makeLabel(QStringLiteral("Référence interne #") + value(jsonMember(invoice, "id"))
                      + QStringLiteral(" \u00B7 ") + formatDate(jsonMember(invoice, "createdAt")),
                  QStringLiteral("color: %1;").arg(headingText.name())));
    reference->setObjectName(QStringLiteral("heading-reference"));
    auto *chip = new QLabel(statusLabel(status, StatusLabels::detail));
    chip->setObjectName(QStringLiteral("invoice-status-chip"));
    chip->setStyleSheet(QStringLiteral("background: white; color: %1; border-radius: 8px;"
                                       " padding: 3px 10px; font-weight: 600; font-size: 12px;")
                            .arg(brand::navy.name()));
    for (QLabel *label : {kind, titleLabel, reference})
        label->setAlignment(Qt::AlignRight);
    rightColumn->addWidget(kind);
    rightColumn->addSpacing(5);
    rightColumn->addWidget(titleLabel);
    rightColumn->addSpacing(4);
    rightColumn->addWidget(reference);
    rightColumn->addSpacing(8);
    rightColumn->addWidget(chip, 0, Qt::AlignRight);

    flow->addWidget(left);
    flow->addWidget(right);
    m_headingColumns = {left, right};
    return heading;
}

// The seller's name and IFU come from the record itself, but the operator comes from m_request, as
// does the buyer handed in. The two cards are kept in m_partyCards so that applyWidths() can set
// them side by side or one above the other.
QWidget *InvoiceDetailScreen::buildParties(const Json &buyer)
{
    const Json &invoice = m_state->invoice();
    const Json operatorMap = asMap(jsonMember(m_request, "operator"));
    auto *parties = new QWidget;
    parties->setObjectName(QStringLiteral("invoice-parties"));
    auto *flow = new FlowLayout(12, 12, parties);
    QWidget *seller =
        section(QStringLiteral("Vendeur"),
                {infoRow(QStringLiteral("Nom"), value(jsonMember(invoice, "companyName"))),
                 infoRow(QStringLiteral("IFU"), value(jsonMember(invoice, "ifu"))),
                 infoRow(QStringLiteral("Opérateur"), value(jsonMember(operatorMap, "name")))},
                QStringLiteral("seller-section"));
    QWidget *client =
        section(QStringLiteral("Client"),
                {infoRow(QStringLiteral("Nom"), value(jsonMember(buyer, "name"))),
                 infoRow(QStringLiteral("IFU"), value(jsonMember(buyer, "ifu"))),
                 infoRow(QStringLiteral("Adresse"), value(jsonMember(buyer, "address"))),
                 infoRow(QStringLiteral("Contact"), value(jsonMember(buyer, "contact")))},
                QStringLiteral("buyer-section"));
    flow->addWidget(seller);
    flow->addWidget(client);
    m_partyCards = {seller, client};
    return parties;
}

// Wraps rows in a titled card. Adding them to the card's layout makes the card their owner, so
// callers pass fresh widgets without a parent and must place the returned card in a layout
// themselves.
QWidget *InvoiceDetailScreen::section(const QString &title, const QList<QWidget *> &rows,
                                      const QString &objectName)
{
    auto *card = new Card;
    card->setObjectName(objectName);
    card->setAccessibleName(title);
    card->body()->setContentsMargins(16, 16, 16, 16);
    // Rows bring their own padding of 4 pixels above and below, so the card adds no spacing
    // between them.
    card->body()->setSpacing(0);
    auto *heading = makeLabel(
        title,
        QStringLiteral("font-size: 17px; font-weight: 700; color: %1;").arg(brand::navy.name()));
    heading->setObjectName(QStringLiteral("section-title"));
    card->body()->addWidget(heading);
    card->body()->addSpacing(10);
    for (QWidget *row : rows)
        card->body()->addWidget(row);
    return card;
}

// The parameter named value hides the value() function here, so it must already be display text.
QWidget *InvoiceDetailScreen::infoRow(const QString &label, const QString &value)
{
    auto *row = new QWidget;
    row->setProperty("role", "infoRow");
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(0);
    auto *caption = makeLabel(label, QStringLiteral("color: %1;").arg(brand::grey.name()));
    caption->setObjectName(QStringLiteral("row-label"));
    // The same caption width in each row makes the values line up down the card. Both labels sit
    // at the top, so a value that wraps keeps its first line beside the caption.
    caption->setFixedWidth(170);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *text = selectable(makeLabel(value, QStringLiteral("font-weight: 600;")));
    text->setObjectName(QStringLiteral("row-value"));
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line->addWidget(caption, 0, Qt::AlignTop);
    line->addWidget(text, 1);
    return row;
}

// Returns a card with the article table, or with a single message when there are none; m_items
// then stays null and applyWidths() skips the table. The order of the steps below matters: fill
// the cells, size the columns, add them up, stretch the last one, then measure the rows.
QWidget *InvoiceDetailScreen::buildItems(const std::vector<Json> &articles)
{
    if (articles.empty()) {
        auto *none = makeLabel(QStringLiteral("Aucun article enregistré."), QString());
        none->setObjectName(QStringLiteral("no-items"));
        return section(QStringLiteral("Détail des articles"), {none},
                       QStringLiteral("items-section"));
    }

    m_items = new QTableWidget(int(articles.size()), 5);
    m_items->setObjectName(QStringLiteral("items-table"));
    m_items->setAccessibleName(QStringLiteral("Détail des articles"));
    m_items->setHorizontalHeaderLabels({QStringLiteral("Article"), QStringLiteral("Prix unitaire"),
                                        QStringLiteral("Quantité"), QStringLiteral("Taxe"),
                                        QStringLiteral("Montant TTC")});
    setUpDataTable(m_items);
    // applyWidths() makes the table as tall as its rows, so the page does the vertical scrolling
    // and the table needs no bar for it.
    m_items->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_items->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    for (int row = 0; row < int(articles.size()); ++row) {
        const Json &article = articles[size_t(row)];
        // The code goes on a second line of the same cell, so an article with a code is at least
        // two lines tall when its row is measured.
        QString name = value(jsonMember(article, "name"));
        if (!jsonMember(article, "code").is_null())
            name += QStringLiteral("\nCode : ") + jsonText(jsonMember(article, "code"));
        const QString cells[] = {
            name,
            amountText(jsonMember(article, "price")),
            value(jsonMember(article, "quantity")),
            value(jsonMember(article, "taxGroup")),
            amountText(lineTotal(article)),
        };
        for (int column = 0; column < 5; ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            // The unit price and the total are aligned to the right so that their digits can be
            // compared down the column; their headers follow below.
            item->setTextAlignment(Qt::AlignVCenter
                                   | (column == 1 || column == 4 ? Qt::AlignRight : Qt::AlignLeft));
            m_items->setItem(row, column, item);
        }
    }
    QHeaderView *header = m_items->horizontalHeader();
    for (int column : {1, 4})
        m_items->horizontalHeaderItem(column)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Sizes the columns by their content, then overrides the first with its fixed width. The sum
    // is taken before the last column is stretched, otherwise it would include the filler and a
    // table that fits could seem too wide. Widths of 180, 110, 80, 60 and 120 give 550.
    m_items->resizeColumnsToContents();
    m_items->setColumnWidth(0, articleColumnWidth);
    m_itemsNaturalWidth = 0;
    for (int column = 0; column < 5; ++column)
        m_itemsNaturalWidth += m_items->columnWidth(column);
    header->setStretchLastSection(true);
    // Each row as tall as its longest cell once wrapped within its column and its padding (the
    // style's own measure leaves the padding out and cuts the article's last line).
    const QFontMetrics metrics(m_items->font());
    for (int row = 0; row < m_items->rowCount(); ++row) {
        int height = metrics.height();
        for (int column = 0; column < 5; ++column) {
            // The width left for text: in the 180 pixel article column, 180 - 20 - 8 = 152. The
            // great height only keeps the measure from being bounded downwards.
            const QRect room(0, 0, m_items->columnWidth(column) - 2 * cellPaddingX - 8, 100000);
            height = std::max(
                height,
                metrics.boundingRect(room, Qt::TextWordWrap, m_items->item(row, column)->text())
                    .height());
        }
        // Adds back the vertical padding and 4 pixels to spare: a text 34 pixels tall gives a row
        // of 34 + 12 + 4 = 50.
        m_items->setRowHeight(row, height + 2 * cellPaddingY + 4);
    }
    return section(QStringLiteral("Détail des articles"), {m_items},
                   QStringLiteral("items-section"));
}

// Groups the articles by tax group, then shows for each group the amount that groupAmountShown()
// picks from the local total and the submission's answers. The specific taxes and the AIB follow
// even when there are no groups.
QWidget *InvoiceDetailScreen::buildTaxBreakdown(const std::vector<Json> &articles)
{
    const Json &invoice = m_state->invoice();
    const std::vector<GroupTotal> groups = groupTotals(articles);
    const Json answers = submission(invoice);
    QList<QWidget *> rows;
    if (groups.empty()) {
        auto *none = makeLabel(QStringLiteral("Aucune ventilation fiscale disponible."), QString());
        none->setObjectName(QStringLiteral("no-tax-breakdown"));
        rows << none;
    }
    for (const GroupTotal &group : groups)
        rows << infoRow(QStringLiteral("Groupe ") + group.group,
                        amountText(groupAmountShown(group, answers)));
    // The row depends on there being a value at all, not on its size.
    if (const std::optional<Json> taxes = specificTaxTotal(articles))
        rows << infoRow(QStringLiteral("Taxes spécifiques"), amountText(*taxes));
    // Only a number makes a row. Without this test a null would go through amountText() and could
    // be shown as "0 FCFA", as if it were a real amount.
    if (const Json &aib = jsonMember(answers, "aib"); aib.is_number())
        rows << infoRow(QStringLiteral("AIB"), amountText(aib));
    return section(QStringLiteral("Ventilation fiscale"), rows, QStringLiteral("tax-section"));
}

// Lists the payments in the order of the record, or one message when there are none, so the card
// is never empty.
QWidget *InvoiceDetailScreen::buildPayments(const std::vector<Json> &payments)
{
    QList<QWidget *> rows;
    if (payments.empty()) {
        auto *none = makeLabel(QStringLiteral("Aucun moyen de paiement renseigné."), QString());
        none->setObjectName(QStringLiteral("no-payments"));
        rows << none;
    }
    for (const Json &payment : payments)
        rows << infoRow(value(jsonMember(payment, "name")),
                        amountText(jsonMember(payment, "amount")));
    return section(QStringLiteral("Répartition des paiements"), rows,
                   QStringLiteral("payments-section"));
}

// The label and the amount belong together: the label says whether the total is the authority's or
// an estimate, so a change to how one is chosen must be matched in the other.
QWidget *InvoiceDetailScreen::buildTotal()
{
    const Json &invoice = m_state->invoice();
    auto *banner = new QFrame;
    banner->setObjectName(QStringLiteral("invoice-total"));
    banner->setStyleSheet(QStringLiteral("#invoice-total { background: %1; border-radius: 10px; }")
                              .arg(brand::navy.name()));
    auto *line = new QHBoxLayout(banner);
    line->setContentsMargins(18, 18, 18, 18);
    auto *label = makeLabel(
        QStringLiteral("TOTAL TTC \u00B7 ")
            + (hasAuthorityTotal(invoice) ? QStringLiteral("DGI") : QStringLiteral("ESTIMATION")),
        QStringLiteral("color: white; font-weight: 700;"));
    label->setObjectName(QStringLiteral("total-label"));
    auto *amount =
        selectable(makeLabel(amountText(totalToShow(invoice)),
                             QStringLiteral("color: white; font-size: 20px; font-weight: 700;")));
    amount->setObjectName(QStringLiteral("total-amount"));
    // An amount broken over two lines would be hard to read, so it keeps its width and the label
    // beside it wraps instead.
    amount->setWordWrap(false);
    line->addWidget(label, 1);
    line->addWidget(amount, 0, Qt::AlignRight | Qt::AlignVCenter);
    return banner;
}

// The waiting message appears only when both the confirmation elements and the QR code are
// lacking. Either one is enough for the full card, where values still absent show as the
// placeholder.
QWidget *InvoiceDetailScreen::buildSecurity()
{
    const Json &invoice = m_state->invoice();
    const Json elements = confirmation(invoice);
    const std::optional<QString> code = qrCode(invoice);
    const QString title = QStringLiteral("Éléments de sécurité e-MCF");
    if (elements.empty() && !code) {
        auto *waiting = makeLabel(QStringLiteral("Les codes de sécurité et le QR code seront "
                                                 "disponibles après confirmation par la DGI."),
                                  QString());
        waiting->setObjectName(QStringLiteral("security-waiting"));
        return section(title, {waiting}, QStringLiteral("security-section"));
    }

    // The time given with the confirmation comes first; the record's own confirmedAt serves when
    // it is null.
    const Json &dateTime = jsonMember(elements, "dateTime");
    QList<QWidget *> rows{
        infoRow(QStringLiteral("Code MECeF/DGI"), value(jsonMember(elements, "codeMECeFDGI"))),
        infoRow(QStringLiteral("Compteurs"), value(jsonMember(elements, "counters"))),
        infoRow(QStringLiteral("NIM"), value(jsonMember(elements, "nim"))),
        infoRow(QStringLiteral("Heure de confirmation"),
                formatDate(dateTime.is_null() ? jsonMember(invoice, "confirmedAt") : dateTime)),
    };
    // The code's text is repeated under the image so that it can be selected and copied.
    if (code) {
        auto *qr = new QWidget;
        auto *column = new QVBoxLayout(qr);
        column->setContentsMargins(0, blockGap, 0, 0);
        column->setSpacing(8);
        column->addWidget(new QrCodeView(*code), 0, Qt::AlignHCenter);
        auto *text = selectable(makeLabel(
            *code, QStringLiteral("color: %1; font-size: 12px;").arg(brand::grey.name())));
        text->setObjectName(QStringLiteral("qr-code-text"));
        text->setAlignment(Qt::AlignHCenter);
        column->addWidget(text);
        rows << qr;
    }
    return section(title, rows, QStringLiteral("security-section"));
}

// The suggested file name is worked out now, but the record is read again in writePdf() once a
// path is chosen, so a change made while the dialog is open is included in the file.
void InvoiceDetailScreen::savePdf()
{
    askSavePath(this,
                {QStringLiteral("Enregistrer en PDF"), QStringLiteral("save-pdf-dialog"),
                 QStringLiteral("Documents PDF (*.pdf)"), QStringLiteral("pdf"),
                 invoiceFileName(m_state->invoice())},
                [this](const QString &path) { writePdf(path); });
}

// Failure arrives in two ways, as a text returned by writeFileWhole() or as a PrintFailure thrown,
// and both end in the same notice. An empty optional means success. The document is built as the
// argument, hence before any writing starts: a failed build does not touch the chosen file.
void InvoiceDetailScreen::writePdf(const QString &path)
{
    const Json &invoice = m_state->invoice();
    std::optional<QString> failure;
    try {
        failure = writeFileWhole(path, buildInvoicePdf(invoice));
    } catch (const PrintFailure &error) {
        failure = error.text();
    }
    if (Navigator *navigator = Navigator::of(this))
        navigator->showNotice(failure ? QStringLiteral("Enregistrement impossible : ") + *failure
                                      : QStringLiteral("PDF enregistré : ") + path);
}

// Hands the record to the print service with a callback for failures; success brings no notice
// from here.
void InvoiceDetailScreen::printInvoice()
{
    const Json &invoice = m_state->invoice();
    // The screen may be gone by the time the print service fails: the notice is then dropped.
    printInvoiceRecord(invoice, this, [screen = QPointer(this)](const QString &reason) {
        if (Navigator *navigator = stillShown(screen) ? Navigator::of(screen) : nullptr)
            navigator->showNotice(QStringLiteral("Impression impossible : ") + reason);
    });
}

// Only reacts to the resize and passes the event on, since the scroll area needs it as well.
bool InvoiceDetailScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        applyWidths();
    return Screen::eventFilter(watched, event);
}

// Sets the widths of the column, the heading halves and the party cards, and the height of the
// table. It depends on what buildPage() recorded, so redraw() calls it after each rebuild. The
// early return covers a resize that arrives before there is a page.
void InvoiceDetailScreen::applyWidths()
{
    if (!m_column)
        return;
    // The window's width decides between the wide and the narrow layout; what is left of it
    // beside the vertical scroll bar, when there is one, bounds the blocks.
    const int window = width();
    const int available = m_scroll->viewport()->width();
    // A viewport of 600 gives 600 - 32 = 568, one of 1400 stops at 1000, and one narrower than the
    // margins gives zero instead of a negative width.
    const int content = std::max(0, std::min(maxContentWidth, available - 2 * pageMargin));
    m_column->setFixedWidth(content);
    // The 40 is the heading's own padding, 20 on each side. In a window 600 wide with no scroll
    // bar, each half gets 568 - 40 = 528 and they stack; above 760 each is 440.
    for (QWidget *column : std::as_const(m_headingColumns))
        column->setFixedWidth(window > 760 ? 440 : std::max(0, content - 40));
    // The cards have no padded frame around them, so in the narrow layout they take the full
    // content width.
    for (QWidget *card : std::as_const(m_partyCards))
        card->setFixedWidth(window > 700 ? 450 : content);

    if (m_items) {
        // No scrolling up and down: every row shows; the table scrolls sideways alone when its
        // columns are wider than the card.
        const int available = content - 2 * 16;
        // The 32 subtracted above is the padding of the card around the table. With a content of
        // 568 there are 536 pixels for the table, so columns adding up to 550 make it scroll.
        const bool scrolls = m_itemsNaturalWidth > available;
        int height = m_items->horizontalHeader()->sizeHint().height();
        for (int row = 0; row < m_items->rowCount(); ++row)
            height += m_items->rowHeight(row);
        // Room for the bar is added only when it will show; otherwise it would cover the last row,
        // or leave a blank strip when absent.
        if (scrolls)
            height += m_items->horizontalScrollBar()->sizeHint().height();
        // The frame is drawn inside the widget's height, above and below, so it is added twice to
        // keep the last row whole.
        m_items->setFixedHeight(height + 2 * m_items->frameWidth());
    }
}
