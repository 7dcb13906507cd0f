/*
 * Builds the invoice entry form and keeps its widgets in step with the draft held by
 * InvoiceFormScreenState. Typed invoice-level texts go straight into the draft's strings, while
 * buttons and choices call the state. Its changed() signal runs redraw(), which first matches the
 * cards to the draft's rows and then refreshes values, total, error, result and buttons. The state
 * must exist before the sections are built, because their fields bind to its draft, and on closing
 * the cards release their rows before the state closes.
 */
#include "screens/invoice_form/invoice_form_screen.h"

#include "model/amounts.h"
#include "model/invoice_choices.h"
#include "model/invoice_item_state.h"
#include "model/invoice_record.h"
#include "model/invoice_type.h"
#include "model/payment_item_state.h"
#include "screens/invoice_form/invoice_form_screen_state.h"
#include "screens/invoice_form/invoice_item_card.h"
#include "screens/invoice_form/invoice_result_card.h"
#include "screens/invoice_form/json_dialog.h"
#include "screens/invoice_form/payment_item_card.h"
#include "services/field_rules.h"
#include "ui/action_button.h"
#include "ui/card.h"
#include "ui/choice_field.h"
#include "ui/icons.h"
#include "ui/launch.h"
#include "ui/navigator.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "ui/title_bar.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Includes the column's own margins: at full width the sections get 920 - 2 × 24 = 872 pixels.
constexpr int contentMaxWidth = 920;

const QColor totalInk(0x14, 0x5C, 0x9E);    // 0xFF145C9E
const QColor totalGround(0xEE, 0xF6, 0xFF); // 0xFFEEF6FF

QLabel *smallNote(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAccessibleName(text);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 8pt;").arg(brand::grey.name()));
    return label;
}

// A full-width button of a section, with a leading icon.
QPushButton *sectionButton(const QString &text, IconName icon, const QString &objectName,
                           QWidget *parent)
{
    QPushButton *button = makeButton(text, ButtonVariant::outlined, objectName, parent);
    button->setIcon(makeIcon(icon, colorScheme().primary));
    button->setIconSize(QSize(20, 20));
    return button;
}

// A text field bound to one of the draft's invoice-level texts.
TextField *draftField(const QString &label, const QString &objectName, QString &text,
                      QWidget *parent)
{
    auto *field = new TextField(label, parent);
    field->lineEdit()->setObjectName(objectName);
    // Filled before the connection below is made, so the first text is not written back to the
    // draft.
    field->setText(text);
    // The lambda holds a reference to the draft's own string, not a copy: that string must stay at
    // its address for as long as the field can emit. With `parent` as context, the connection ends
    // when the section is destroyed.
    QObject::connect(field, &TextField::textChanged, parent,
                     [&text](const QString &typed) { text = typed; });
    return field;
}

// Shows `text` in `field` unless it holds it already (typing is not disturbed).
void showText(TextField *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

// Keeps one card per row in `list`, in the rows' order: the cards of rows that are gone go, and
// new rows get a card from `makeCard`; then each card learns its place. Reports whether any card
// came or went.
template<typename Card, typename RowAt, typename MakeCard>
bool syncCards(QList<Card *> &cards, QVBoxLayout *list, int rowCount, RowAt rowAt,
               MakeCard makeCard)
{
    // Cards and rows are compared from the front by row address. This works while surviving rows
    // keep their order and new rows come at the end. With cards A B C and rows A C D, A stays, B
    // goes, C stays in second place and D gets a new card.
    bool moved = false;
    for (int i = 0; i < cards.size();) {
        Card *card = cards[i];
        // The index advances for a kept card alone. After a removal the next card slides into the
        // same place and is compared with the same row.
        if (i < rowCount && card->row() == rowAt(i)) {
            ++i;
            continue;
        }
        // The row is gone. The card may be the sender of the click that removed it: it goes
        // from the event loop.
        card->release();
        // The deletion waits for the event loop, so the card is hidden and taken out of the layout
        // now; otherwise it would stay visible until then.
        card->hide();
        list->removeWidget(card);
        card->deleteLater();
        cards.removeAt(i);
        moved = true;
    }
    // The cards left by the first loop match the rows from 0 on, so the first row without a card
    // is the one at cards.size().
    for (int i = int(cards.size()); i < rowCount; ++i) {
        Card *card = makeCard(rowAt(i));
        list->addWidget(card);
        cards.append(card);
        moved = true;
    }
    // Places shift just when a card came or went. Renumbering waits until both loops are done,
    // since a removal moves the cards after it.
    if (moved)
        for (int i = 0; i < cards.size(); ++i)
            cards[i]->setPosition(i);
    return moved;
}

} // namespace

// Delegates with a null Json, which stands for "no invoice is being credited".
InvoiceFormScreen::InvoiceFormScreen(const QString &invoiceType, const Json &user,
                                     const QString &apiBaseUrl, const std::optional<QString> &token,
                                     QWidget *parent)
    : InvoiceFormScreen(invoiceType, user, apiBaseUrl, token, Json(), parent)
{}

InvoiceFormScreen *InvoiceFormScreen::creditNoteOf(const Json &invoice, const Json &user,
                                                   const QString &apiBaseUrl,
                                                   const std::optional<QString> &token)
{
    // The credit note's type follows from the type of the credited invoice. Where there is none,
    // the result is null and the caller must test for it; otherwise the caller receives a screen
    // without a parent.
    const std::optional<QString> type =
        creditNoteTypeOf(invoiceRecord::text(invoice, "type").value_or(QString()));
    if (!type)
        return nullptr;
    return new InvoiceFormScreen(*type, user, apiBaseUrl, token, invoice, nullptr);
}

// The state is created in the initialiser list because the build methods called below read its
// draft and keep references into it.
InvoiceFormScreen::InvoiceFormScreen(const QString &invoiceType, const Json &user,
                                     const QString &apiBaseUrl, const std::optional<QString> &token,
                                     const Json &creditedInvoice, QWidget *parent)
    : Screen(parent), m_state(new InvoiceFormScreenState(this, invoiceType, user, apiBaseUrl, token,
                                                         creditedInvoice))
{
    setObjectName(QStringLiteral("invoice-form-screen"));
    // A QWidget subclass does not paint a style sheet's background by itself; without this
    // attribute the rule below would have no effect.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#invoice-form-screen { background: %1; }")
                      .arg(colorScheme().surface.name()));

    m_titleBar = new TitleBar(invoiceTypeLabel(invoiceType), this);
    m_titleBar->setBackground(invoiceTypeColor(invoiceType));
    m_titleBar->addBackButton();
    connect(m_titleBar, &TitleBar::backRequested, this, [this] {
        // Pops just when this screen is on top: a second click during the way out would otherwise
        // take away the screen underneath.
        if (Navigator *navigator = Navigator::of(this); navigator && navigator->top() == this)
            navigator->pop();
    });
    m_jsonButton =
        makeIconButton(makeIcon(IconName::dataObject, Qt::white), QStringLiteral("Voir le JSON"),
                       QStringLiteral("show-json-button"));
    m_titleBar->addAction(m_jsonButton);
    connect(m_jsonButton, &QToolButton::clicked, this, [this] {
        // Tested again although redrawResult() hides the button without a result, because the
        // optional is dereferenced here.
        if (const std::optional<Json> &result = m_state->result())
            showJsonDialog(this, *result);
    });

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("invoice-form-content"));
    content->setMaximumWidth(contentMaxWidth);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 32);
    column->setSpacing(20);
    // The build methods create the widgets that redraw(), checkRules() and updateTabOrder() use,
    // so they must all have run before the first redraw at the end.
    column->addWidget(buildInvoiceSection());
    column->addWidget(buildArticleSection());
    column->addWidget(buildTotalPanel());
    // The client book's button is built just when the session has a token.
    column->addWidget(buildClientSection(token.has_value()));
    column->addWidget(buildPaymentSection());
    column->addWidget(buildOperatorSection());

    m_errorBox = makeErrorBox(QStringLiteral("error-box"), content);
    column->addWidget(m_errorBox);

    // An empty layout that keeps the result's place between the error box and the buttons;
    // redrawResult() puts a card in and takes it out.
    m_resultSlot = new QVBoxLayout;
    m_resultSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_resultSlot);
    column->addWidget(buildActionButtons());
    column->addStretch(1);

    // The column keeps a comfortable reading width in a wide window, centred.
    auto *page = new QWidget;
    auto *centring = new QHBoxLayout(page);
    centring->setContentsMargins(0, 0, 0, 0);
    // The content has the one non-zero stretch factor, so it grows first. Past its maximum width
    // the rest goes to the two side stretches: a page 1200 wide leaves 280, or 140 on either side.
    centring->addStretch(0);
    centring->addWidget(content, 1);
    centring->addStretch(0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("invoice-form-scroll"));
    // Lets the page follow the viewport's width; without it the page would keep its own size and
    // the centring would have no spare width to share out.
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    layout->addWidget(scroll, 1);

    // The fields and cards that show the messages live in this screen, so the state is handed a
    // function to check the rules instead of reaching into widgets.
    m_state->setFormKey([this] { return checkRules(); });
    connect(m_state, &InvoiceFormScreenState::changed, this, &InvoiceFormScreen::redraw);
    connect(m_state, &InvoiceFormScreenState::simulationSucceeded, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->showNotice(QStringLiteral("Simulation locale réussie"), NoticeTone::success);
    });
    // The first fill: it creates cards for the rows that the draft already holds, writes the total
    // and picks the set of buttons to show. Nothing before this line has done so.
    redraw();
}

QWidget *InvoiceFormScreen::buildInvoiceSection()
{
    InvoiceDraft &draft = m_state->draft();
    auto *section = new Section(QStringLiteral("Informations de la facture"));
    section->setObjectName(QStringLiteral("invoice-section"));

    // redraw() leaves this field alone: it takes its text from the draft here and afterwards
    // changes by typing. The reference and the operator's name work the same way, unlike the
    // client's fields.
    m_sellerIfu = draftField(QStringLiteral("IFU Vendeur (13 chiffres)"),
                             QStringLiteral("seller-ifu-field"), draft.sellerIfu, section);
    m_sellerIfu->setMaxLength(13);

    QList<ChoiceField::Choice> aibChoiceList;
    for (const AibChoice &choice : aibChoices())
        aibChoiceList.append({choice.value, choice.label});
    m_aibGroup = new ChoiceField(QStringLiteral("Groupe AIB (facultatif)"), aibChoiceList, section);
    m_aibGroup->comboBox()->setObjectName(QStringLiteral("aib-group-field"));
    connect(m_aibGroup, &ChoiceField::activated, m_state, &InvoiceFormScreenState::setAibGroup);

    section->body()->addWidget(m_sellerIfu);
    section->body()->addWidget(m_aibGroup);
    // For other invoice types m_reference stays null, so the code that uses it must test it first,
    // as checkRules() and updateTabOrder() do.
    if (m_state->isCreditNote()) {
        m_reference =
            draftField(QStringLiteral("Référence code MECeF/DGI facture originale (24 caractères)"),
                       QStringLiteral("reference-field"), draft.reference, section);
        m_reference->setMaxLength(24);
        m_reference->setHelperText(QStringLiteral("Requis pour les factures d'avoir (FA/EA)"));
        section->body()->addWidget(m_reference);
    }
    return section;
}

QWidget *InvoiceFormScreen::buildArticleSection()
{
    auto *section = new Section(QStringLiteral("Articles (1 à 20)"));
    section->setObjectName(QStringLiteral("articles-section"));
    // Left empty here; syncItemCards() adds and removes the cards. The button stays below them
    // because it is added to the section after this layout.
    m_itemList = new QVBoxLayout;
    m_itemList->setSpacing(12);
    section->body()->addLayout(m_itemList);
    m_addItem = sectionButton(QStringLiteral("Ajouter un article"), IconName::add,
                              QStringLiteral("add-item-button"), section);
    connect(m_addItem, &QPushButton::clicked, m_state, [this] {
        // The limit lies in the button: the list never grows past it.
        if (m_state->draft().canAddItem())
            m_state->addItem();
    });
    section->body()->addWidget(m_addItem);
    return section;
}

QWidget *InvoiceFormScreen::buildTotalPanel()
{
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("total-panel"));
    panel->setStyleSheet(
        QStringLiteral("#total-panel { background: %1; border: 2px solid %2; border-radius: 14px; }"
                       " QLabel { background: transparent; }")
            .arg(totalGround.name(), totalInk.name()));
    auto *caption = new QLabel(QStringLiteral("Montant total estimé"), panel);
    caption->setStyleSheet(QStringLiteral("color: %1; font-size: 10pt;").arg(brand::grey.name()));
    // Created without text: redraw() writes the amount and the accessible name that goes with it.
    m_total = new QLabel(panel);
    m_total->setObjectName(QStringLiteral("total-amount"));
    m_total->setStyleSheet(
        QStringLiteral("color: %1; font-size: 22pt; font-weight: 800;").arg(totalInk.name()));
    m_total->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QLabel *note = smallNote(
        QStringLiteral("Calcul provisoire : prix unitaire × quantité + taxes spécifiques"), panel);
    for (QLabel *label : {caption, m_total, note})
        label->setAlignment(Qt::AlignCenter);

    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(4);
    column->addWidget(caption);
    column->addWidget(m_total);
    column->addWidget(note);
    return panel;
}

QWidget *InvoiceFormScreen::buildClientSection(bool withPicker)
{
    InvoiceDraft &draft = m_state->draft();
    auto *section = new Section(QStringLiteral("Client (facultatif)"));
    section->setObjectName(QStringLiteral("client-section"));
    // Without the picker m_pickClient stays null, and updateTabOrder() leaves it out.
    if (withPicker) {
        m_pickClient =
            sectionButton(QStringLiteral("Choisir dans le carnet de clients"), IconName::contacts,
                          QStringLiteral("select-saved-client-button"), section);
        connect(m_pickClient, &QPushButton::clicked, m_state,
                [this] { launch(m_state->selectSavedClient()); });
        section->body()->addWidget(m_pickClient);
    }
    // These four are kept as members because the draft's client can also change from outside the
    // fields, for instance by a choice in the client book; redraw() then writes the new texts into
    // them.
    m_clientIfu = draftField(QStringLiteral("IFU Client (13 chiffres)"),
                             QStringLiteral("client-ifu-field"), draft.clientIfu, section);
    m_clientIfu->setMaxLength(13);
    m_clientName = draftField(QStringLiteral("Nom"), QStringLiteral("client-name-field"),
                              draft.clientName, section);
    m_clientContact = draftField(QStringLiteral("Contact"), QStringLiteral("client-contact-field"),
                                 draft.clientContact, section);
    m_clientAddress = draftField(QStringLiteral("Adresse"), QStringLiteral("client-address-field"),
                                 draft.clientAddress, section);
    for (TextField *field : {m_clientIfu, m_clientName, m_clientContact, m_clientAddress})
        section->body()->addWidget(field);
    return section;
}

QWidget *InvoiceFormScreen::buildPaymentSection()
{
    auto *section = new Section(QStringLiteral("Moyens de paiement (facultatif)"));
    section->setObjectName(QStringLiteral("payments-section"));
    // Filled by syncPaymentCards(), in the same way as the list of articles.
    m_paymentList = new QVBoxLayout;
    m_paymentList->setSpacing(12);
    section->body()->addLayout(m_paymentList);
    m_addPayment = sectionButton(QStringLiteral("Ajouter un moyen de paiement"), IconName::add,
                                 QStringLiteral("add-payment-button"), section);
    connect(m_addPayment, &QPushButton::clicked, m_state, &InvoiceFormScreenState::addPayment);
    section->body()->addWidget(m_addPayment);
    section->body()->addWidget(smallNote(
        QStringLiteral(
            "Si aucun paiement n'est fourni, l'API considère le paiement en espèces par défaut."),
        section));
    return section;
}

QWidget *InvoiceFormScreen::buildOperatorSection()
{
    auto *section = new Section(QStringLiteral("Opérateur POS"));
    section->setObjectName(QStringLiteral("operator-section"));
    m_operatorName =
        draftField(QStringLiteral("Nom de l'opérateur"), QStringLiteral("operator-name-field"),
                   m_state->draft().operatorName, section);
    section->body()->addWidget(m_operatorName);
    return section;
}

QWidget *InvoiceFormScreen::buildActionButtons()
{
    auto *area = new QWidget;
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Two sets of buttons share this place. redrawActions() shows one of them at a time, depending
    // on whether a request is pending.
    m_normalActions = new QWidget(area);
    auto *normal = new QVBoxLayout(m_normalActions);
    normal->setContentsMargins(0, 0, 0, 0);
    normal->setSpacing(12);
    m_simulate = new ActionButton(QStringLiteral("Simuler localement"),
                                  makeIcon(IconName::science, Qt::white), brand::navy,
                                  ActionButton::Look::filled, QStringLiteral("simulate-button"));
    m_simulate->setBusyText(QStringLiteral("Simulation..."));
    m_prepare = new ActionButton(QStringLiteral("Préparer confirmation DGI (Live)"),
                                 makeIcon(IconName::cloudUpload, Qt::white), actionColor::blue,
                                 ActionButton::Look::filled, QStringLiteral("prepare-live-button"));
    m_prepare->setBusyText(QStringLiteral("Préparation..."));
    m_liveTest = new ActionButton(
        QStringLiteral("Test DGI puis Annuler"), makeIcon(IconName::cloudOff, actionColor::orange),
        actionColor::orange, ActionButton::Look::outlined, QStringLiteral("live-test-button"));
    for (ActionButton *button : {m_simulate, m_prepare, m_liveTest})
        normal->addWidget(button);
    // The handlers are coroutines, and a click cannot wait for one, so launch() takes the task and
    // the slot returns at once.
    connect(m_simulate, &QPushButton::clicked, m_state,
            [this] { launch(m_state->handleSimulate()); });
    connect(m_prepare, &QPushButton::clicked, m_state,
            [this] { launch(m_state->handlePrepareLiveConfirm()); });
    connect(m_liveTest, &QPushButton::clicked, m_state,
            [this] { launch(m_state->handlePrepareLiveCancel()); });

    // Confirming can be hidden on its own within this set while the cancel button stays, so a
    // pending request that cannot be confirmed can still be cancelled.
    m_pendingActions = new QWidget(area);
    auto *pending = new QVBoxLayout(m_pendingActions);
    pending->setContentsMargins(0, 0, 0, 0);
    pending->setSpacing(12);
    m_confirm = new ActionButton(QStringLiteral("Confirmer définitivement (Code MECeF/DGI)"),
                                 makeIcon(IconName::verified, Qt::white), actionColor::green,
                                 ActionButton::Look::filled, QStringLiteral("confirm-live-button"));
    m_confirm->setBusyText(QStringLiteral("Confirmation..."));
    m_cancelPending =
        new ActionButton(QStringLiteral("Annuler la demande en attente"),
                         makeIcon(IconName::cancel, actionColor::red), actionColor::red,
                         ActionButton::Look::outlined, QStringLiteral("cancel-pending-button"));
    pending->addWidget(m_confirm);
    pending->addWidget(m_cancelPending);
    connect(m_confirm, &QPushButton::clicked, m_state,
            [this] { launch(m_state->confirmLiveWithDialog()); });
    connect(m_cancelPending, &QPushButton::clicked, m_state,
            [this] { launch(m_state->handleCancelPending()); });

    column->addWidget(m_normalActions);
    column->addWidget(m_pendingActions);
    return area;
}

void InvoiceFormScreen::closeScreen()
{
    // The cards let go of their rows before the rows are released.
    for (InvoiceItemCard *card : std::as_const(m_itemCards))
        card->release();
    for (PaymentItemCard *card : std::as_const(m_paymentCards))
        card->release();
    m_state->close();
}

bool InvoiceFormScreen::checkRules()
{
    // Gathers the outcome without returning early, so that one pass brings the messages of the
    // whole form up to date.
    bool passed = true;
    // An empty message means that the rule holds. It is passed to the field all the same, which
    // clears a message left from an earlier check.
    const auto check = [&passed](TextField *field, const FieldMessage &message) {
        field->setErrorText(message);
        passed = passed && !message;
    };
    check(m_sellerIfu, sellerIfuRule(m_sellerIfu->text()));
    // The field exists on a credit note alone, so the rule is skipped elsewhere.
    if (m_reference)
        check(m_reference, referenceRule(m_state->isCreditNote(), m_reference->text()));
    check(m_operatorName, operatorNameRule(m_operatorName->text()));
    // Every card shows its own messages, also after a failing one.
    for (InvoiceItemCard *card : std::as_const(m_itemCards))
        passed = card->checkRules() && passed;
    // The call stands on the left of && on purpose: with `passed` first, a failure higher up would
    // short-circuit and the remaining cards would not be checked.
    for (PaymentItemCard *card : std::as_const(m_paymentCards))
        passed = card->checkRules() && passed;
    return passed;
}

void InvoiceFormScreen::redraw()
{
    const InvoiceDraft &draft = m_state->draft();
    // The cards are matched to the rows first, because the loops below refresh them and must not
    // meet a card whose row is gone. The two results are kept apart so that the payments are
    // synced even when the articles moved.
    const bool itemsMoved = syncItemCards();
    const bool paymentsMoved = syncPaymentCards();

    m_addItem->setEnabled(draft.canAddItem());
    // Whether a row may be removed depends on the whole list, so adding or removing one row can
    // change the answer for the others; that is why the untouched cards are told too.
    for (InvoiceItemCard *card : std::as_const(m_itemCards)) {
        card->setRemovable(draft.canRemoveItem());
        card->refresh();
    }
    for (PaymentItemCard *card : std::as_const(m_paymentCards)) {
        card->setRemovable(draft.canRemovePayment());
        card->refresh();
    }
    // The draft writes "no group" as an empty string, while the choice field expects nullopt for
    // it.
    m_aibGroup->setValue(draft.aibGroup.isEmpty() ? std::nullopt
                                                  : std::optional<QString>(draft.aibGroup));
    // Written through showText(), so a redraw during typing leaves a field that already holds the
    // draft's text, and with it the cursor, untouched.
    showText(m_clientIfu, draft.clientIfu);
    showText(m_clientName, draft.clientName);
    showText(m_clientContact, draft.clientContact);
    showText(m_clientAddress, draft.clientAddress);

    m_total->setText(formatAmount(draft.localTotal()));
    // Read back from the label, so that the spoken amount has the same formatting as the visible
    // one.
    m_total->setAccessibleName(QStringLiteral("Montant total estimé : ") + m_total->text());

    showErrorBox(m_errorBox, m_state->errorMessage());

    // Must be read before redrawResult(), which stores the new revision; asked afterwards, the
    // comparison would come out false and the tab order would miss the new card's widgets.
    const bool resultChanged = m_shownResultRevision != m_state->resultRevision();
    redrawResult();
    redrawActions();
    // Rebuilt just when widgets came or went, since an ordinary redraw leaves the chain as it was.
    if (itemsMoved || paymentsMoved || resultChanged)
        updateTabOrder();
}

bool InvoiceFormScreen::syncItemCards()
{
    InvoiceDraft &draft = m_state->draft();
    // The address of a row in the draft is its identity: a card belongs to a row as long as
    // draft.item() returns that same address, whatever its index has become.
    return syncCards(
        m_itemCards, m_itemList, draft.itemCount(),
        [&draft](int index) { return &draft.item(index); },
        [this](InvoiceItemState *row) {
            auto *card = new InvoiceItemCard(row);
            connect(card, &InvoiceItemCard::amountEdited, m_state,
                    &InvoiceFormScreenState::calculateTotal);
            // The index is looked up when the signal arrives, not captured at creation, because
            // earlier removals shift it: a card created third has index 1 once the first row is
            // gone. A card already dropped from the list but not yet deleted gives -1 and is
            // ignored.
            connect(card, &InvoiceItemCard::taxGroupChosen, this,
                    [this, card](const QString &group) {
                        if (const int index = int(m_itemCards.indexOf(card)); index >= 0)
                            m_state->setTaxGroup(index, group);
                    });
            // Removing the row makes the clicked card itself superfluous while its signal is still
            // being delivered; syncCards() allows for that by deferring the deletion.
            connect(card, &InvoiceItemCard::removeRequested, this, [this, card] {
                if (const int index = int(m_itemCards.indexOf(card)); index >= 0)
                    m_state->removeItem(index);
            });
            return card;
        });
}

bool InvoiceFormScreen::syncPaymentCards()
{
    InvoiceDraft &draft = m_state->draft();
    // Matches payments by row address as well, with the removal and the renumbering done by the
    // same template.
    return syncCards(
        m_paymentCards, m_paymentList, draft.paymentCount(),
        [&draft](int index) { return &draft.payment(index); },
        [this](PaymentItemState *row) {
            auto *card = new PaymentItemCard(row);
            // As with the articles, the place is looked up at the time of the signal, so that a
            // choice reaches the right payment after others were removed.
            connect(card, &PaymentItemCard::typeChosen, this, [this, card](const QString &type) {
                if (const int index = int(m_paymentCards.indexOf(card)); index >= 0)
                    m_state->setPaymentType(index, type);
            });
            connect(card, &PaymentItemCard::removeRequested, this, [this, card] {
                if (const int index = int(m_paymentCards.indexOf(card)); index >= 0)
                    m_state->removePayment(index);
            });
            return card;
        });
}

void InvoiceFormScreen::redrawResult()
{
    const std::optional<Json> &result = m_state->result();
    // Stands before the early return, so the button's visibility is set on each redraw, even when
    // the card stays as it is.
    m_jsonButton->setVisible(result.has_value());
    // redraw() also runs for changes that have nothing to do with the result. Comparing revisions
    // keeps the existing card, and the focus or selection inside it, until a new result arrives or
    // the old one is dropped.
    if (m_shownResultRevision == m_state->resultRevision())
        return;
    m_shownResultRevision = m_state->resultRevision();
    // Hidden at once and deleted from the event loop. The pointer is cleared because
    // updateTabOrder() tests it, and there may be no new card to take its place.
    if (m_resultCard) {
        m_resultCard->hide();
        m_resultCard->deleteLater();
        m_resultCard = nullptr;
    }
    if (result) {
        m_resultCard = new InvoiceResultCard(*result);
        m_resultSlot->addWidget(m_resultCard);
    }
}

void InvoiceFormScreen::redrawActions()
{
    const bool loading = m_state->loading();
    const bool pending = m_state->showsPendingActions();
    m_normalActions->setVisible(!pending);
    m_pendingActions->setVisible(pending);
    m_confirm->setVisible(m_state->canConfirm());
    // The hidden buttons are set too, so that a set that becomes visible later already has the
    // right busy state.
    for (ActionButton *button : {m_simulate, m_prepare, m_liveTest, m_confirm, m_cancelPending})
        button->setBusy(loading);
}

void InvoiceFormScreen::updateTabOrder()
{
    // Lists the focusable widgets in the order in which the page shows them, from top to bottom. A
    // section that moves in the constructor must move here as well.
    QList<QWidget *> chain{m_sellerIfu->lineEdit(), m_aibGroup->comboBox()};
    // Optional widgets are left out when null, because the loop at the end passes the entries to
    // Qt as they are.
    if (m_reference)
        chain.append(m_reference->lineEdit());
    for (InvoiceItemCard *card : std::as_const(m_itemCards))
        chain.append(card->focusChain());
    chain.append(m_addItem);
    if (m_pickClient)
        chain.append(m_pickClient);
    for (TextField *field : {m_clientIfu, m_clientName, m_clientContact, m_clientAddress})
        chain.append(field->lineEdit());
    for (PaymentItemCard *card : std::as_const(m_paymentCards))
        chain.append(card->focusChain());
    chain.append(m_addPayment);
    chain.append(m_operatorName->lineEdit());
    // The result card offers no focus chain of its own, so its descendants are searched for those
    // that accept the Tab key.
    if (m_resultCard)
        for (QWidget *widget : m_resultCard->findChildren<QWidget *>())
            if (widget->focusPolicy() & Qt::TabFocus)
                chain.append(widget);
    // Hidden buttons belong in the chain: Qt skips them while tabbing, so switching between the
    // two sets needs no rebuild.
    chain.append({m_simulate, m_prepare, m_liveTest, m_confirm, m_cancelPending});
    // Qt links widgets in pairs, and the pairs must be made from front to back: A, B, C gives (A,
    // B) and then (B, C).
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}
