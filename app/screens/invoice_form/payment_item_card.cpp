/*
 * Builds the editing card of one payment row. The typed amount goes straight into the row without
 * a signal, while a chosen type is just announced by `typeChosen()` and shown from the row by
 * `refresh()`. The row must be there when the card is built; later uses check for null.
 */
#include "screens/invoice_form/payment_item_card.h"

#include "model/invoice_choices.h"
#include "model/payment_item_state.h"
#include "services/field_rules.h"
#include "ui/choice_field.h"
#include "ui/icons.h"
#include "ui/text_field.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

namespace {

QList<ChoiceField::Choice> paymentKindChoices()
{
    QList<ChoiceField::Choice> choices;
    for (const QString &kind : paymentKinds())
        choices.append({kind, kind});
    return choices;
}

} // namespace

PaymentItemCard::PaymentItemCard(PaymentItemState *row, QWidget *parent)
    : QFrame(parent), m_row(row),
      m_type(new ChoiceField(QStringLiteral("Type"), paymentKindChoices(), this)),
      m_amount(new TextField(QStringLiteral("Montant"), this))
{
    setProperty("role", "card");
    m_type->comboBox()->setObjectName(QStringLiteral("payment-type-field"));
    connect(m_type, &ChoiceField::activated, this, &PaymentItemCard::typeChosen);

    m_amount->lineEdit()->setObjectName(QStringLiteral("payment-amount-field"));
    m_amount->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // Set before the connection below, so that the first fill is not written back to the row.
    m_amount->setText(row->amount);
    connect(m_amount, &TextField::textChanged, this, [this](const QString &typed) {
        if (m_row)
            m_row->amount = typed;
    });

    m_remove =
        makeIconButton(makeIcon(IconName::deleteBin, colorScheme().error),
                       QStringLiteral("Retirer"), QStringLiteral("remove-payment-button"), this);
    m_remove->setStyleSheet(QStringLiteral("QToolButton:hover { background: %1; }")
                                .arg(colorScheme().errorContainer.name()));
    connect(m_remove, &QToolButton::clicked, this, &PaymentItemCard::removeRequested);

    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(16, 14, 12, 6);
    line->setSpacing(12);
    // The type and the amount share the width 2 to 3; the remove button keeps its own size.
    line->addWidget(m_type, 2, Qt::AlignTop);
    line->addWidget(m_amount, 3);
    line->addWidget(m_remove, 0, Qt::AlignVCenter);
    refresh();
}

void PaymentItemCard::setPosition(int index)
{
    // Index 0 gives "payment-card-0" but is spoken as "Paiement 1".
    setObjectName(QStringLiteral("payment-card-%1").arg(index));
    setAccessibleName(QStringLiteral("Paiement %1").arg(index + 1));
}

void PaymentItemCard::setRemovable(bool removable) { m_remove->setEnabled(removable); }

void PaymentItemCard::refresh()
{
    // An empty type in the row stands for no choice, so the list is given no value rather than an
    // empty text. The amount is not reread here.
    if (m_row)
        m_type->setValue(m_row->type.isEmpty() ? std::nullopt : std::optional(m_row->type));
}

bool PaymentItemCard::checkRules()
{
    // The amount's rule also depends on the row's type, so a change of type can change the outcome
    // for the same amount. Without a row the type counts as empty.
    m_amount->setErrorText(paymentAmountRule(m_amount->text(), m_row ? m_row->type : QString()));
    return !m_amount->errorText();
}

QList<QWidget *> PaymentItemCard::focusChain() const
{
    // Left to right as laid out above; the order has to change with the layout.
    return {m_type->comboBox(), m_amount->lineEdit(), m_remove};
}
