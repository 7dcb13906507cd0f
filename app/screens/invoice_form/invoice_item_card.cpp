/*
 * Builds the editing card of one invoice row and keeps controls and row in step. A typed text is
 * written into the row first, and an edit of price, quantity or specific tax then emits
 * `amountEdited()`, so a listener that recalculates reads the new value. The tax group takes
 * another path: a choice is just announced by `taxGroupChosen()`, and the row's value comes back
 * to the list through `refresh()`. The row must outlive the card or be unbound with `release()`
 * first.
 */
#include "screens/invoice_form/invoice_item_card.h"

#include "model/invoice_choices.h"
#include "model/invoice_item_state.h"
#include "services/field_rules.h"
#include "ui/choice_field.h"
#include "ui/icons.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QToolButton>

namespace {

// A text field of the card bound to one text of the row: typing writes it, then runs `after`.
template<typename After>
TextField *boundField(const QString &label, const QString &objectName, InvoiceItemCard *card,
                      QString InvoiceItemState::*text, After after)
{
    auto *field = new TextField(label, card);
    field->lineEdit()->setObjectName(objectName);
    // Filled before the connection below is made, so that showing the row's initial text neither
    // writes it back nor runs `after`.
    field->setText(card->row()->*text);
    QObject::connect(field, &TextField::textChanged, card,
                     [card, text, after](const QString &typed) {
                         // The row is asked from the card at each edit rather than captured, so
                         // that after `release()` typing finds null and touches nothing.
                         if (InvoiceItemState *row = card->row()) {
                             row->*text = typed;
                             after();
                         }
                     });
    return field;
}

QList<ChoiceField::Choice> taxGroupChoices()
{
    QList<ChoiceField::Choice> choices;
    for (const QString &group : taxGroups())
        choices.append({group, group});
    return choices;
}

} // namespace

// `row` must not be null here: the text fields read their first values from it unchecked. The null
// checks elsewhere serve the time after `release()`.
InvoiceItemCard::InvoiceItemCard(InvoiceItemState *row, QWidget *parent)
    : QFrame(parent), m_row(row)
{
    setProperty("role", "card");
    // What runs after an edit: name and code do not count in the total, so they use `nothing`; the
    // amounts use `amount`.
    const auto nothing = [] {};
    const auto amount = [this] { emit amountEdited(); };
    m_name = boundField(QStringLiteral("Nom *"), QStringLiteral("item-name-field"), this,
                        &InvoiceItemState::name, nothing);
    m_price = boundField(QStringLiteral("Prix unitaire *"), QStringLiteral("item-price-field"),
                         this, &InvoiceItemState::price, amount);
    m_quantity = boundField(QStringLiteral("Quantité *"), QStringLiteral("item-quantity-field"),
                            this, &InvoiceItemState::quantity, amount);
    m_quantity->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_price->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);

    m_taxGroup = new ChoiceField(QStringLiteral("Groupe Taxe *"), taxGroupChoices(), this);
    m_taxGroup->comboBox()->setObjectName(QStringLiteral("item-tax-group-field"));
    // The card does not write the chosen group into the row. Whoever receives the signal stores
    // it, and `refresh()` then shows what was stored.
    connect(m_taxGroup, &ChoiceField::activated, this, &InvoiceItemCard::taxGroupChosen);

    m_taxSpecific = boundField(QStringLiteral("Taxe spécifique (FCFA)"),
                               QStringLiteral("item-tax-specific-field"), this,
                               &InvoiceItemState::taxSpecific, amount);
    m_taxSpecific->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_code = boundField(QStringLiteral("Code article"), QStringLiteral("item-code-field"), this,
                        &InvoiceItemState::code, nothing);

    m_remove =
        makeIconButton(makeIcon(IconName::deleteBin, colorScheme().error),
                       QStringLiteral("Retirer"), QStringLiteral("remove-item-button"), this);
    m_remove->setStyleSheet(QStringLiteral("QToolButton:hover { background: %1; }")
                                .arg(colorScheme().errorContainer.name()));
    connect(m_remove, &QToolButton::clicked, this, &InvoiceItemCard::removeRequested);

    // Line 1: the name takes half the width, price and quantity a quarter each. Line 2: the tax
    // group, specific tax and code share it, then the remove button.
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(16, 14, 12, 6);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    grid->addWidget(m_name, 0, 0, 1, 6);
    grid->addWidget(m_price, 0, 6, 1, 3);
    grid->addWidget(m_quantity, 0, 9, 1, 3);
    grid->addWidget(m_taxGroup, 1, 0, 1, 3, Qt::AlignTop);
    grid->addWidget(m_taxSpecific, 1, 3, 1, 4);
    grid->addWidget(m_code, 1, 7, 1, 4);
    grid->addWidget(m_remove, 1, 11, Qt::AlignRight | Qt::AlignVCenter);
    // Twelve equal columns turn the spans into proportions: 6 + 3 + 3 on the first line, 3 + 4 + 4
    // + 1 on the second. A changed span must keep each sum at 12.
    for (int column = 0; column < 12; ++column)
        grid->setColumnStretch(column, 1);
    refresh();
}

void InvoiceItemCard::setPosition(int index)
{
    // The identifier counts from 0 and the spoken name from 1: index 0 gives "item-card-0" and
    // "Article 1". Both need setting again when a row before this one is removed.
    setObjectName(QStringLiteral("item-card-%1").arg(index));
    setAccessibleName(QStringLiteral("Article %1").arg(index + 1));
}

void InvoiceItemCard::setRemovable(bool removable) { m_remove->setEnabled(removable); }

// Rereads the tax group alone. A text changed in the row by other code does not reach its field
// through this call.
void InvoiceItemCard::refresh()
{
    if (m_row)
        m_taxGroup->setValue(m_row->taxGroup);
}

bool InvoiceItemCard::checkRules()
{
    // All three messages are set before the result is formed; joining the checks with `&&` would
    // stop at the first failure and leave the later fields without their message.
    m_name->setErrorText(articleNameRule(m_name->text()));
    m_price->setErrorText(articlePriceRule(m_price->text()));
    m_quantity->setErrorText(articleQuantityRule(m_quantity->text()));
    return !m_name->errorText() && !m_price->errorText() && !m_quantity->errorText();
}

// Follows the two grid lines from left to right, so a control moved in the grid has to move here
// too. The remove button is listed even while it is disabled.
QList<QWidget *> InvoiceItemCard::focusChain() const
{
    return {m_name->lineEdit(),
            m_price->lineEdit(),
            m_quantity->lineEdit(),
            m_taxGroup->comboBox(),
            m_taxSpecific->lineEdit(),
            m_code->lineEdit(),
            m_remove};
}
