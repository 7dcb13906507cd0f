#pragma once

#include <QFrame>
#include <QList>

class ChoiceField;
class PaymentItemState;
class QToolButton;
class TextField;

// The card of one means of payment of the invoice form, bound to its row: the kind, the
// amount and the remove button on one line.
class PaymentItemCard : public QFrame
{
    Q_OBJECT

public:
    PaymentItemCard(PaymentItemState *row, QWidget *parent = nullptr);

    PaymentItemState *row() const { return m_row; }
    // Unbinds the card from its row, which is going away; the card then writes nothing.
    void release() { m_row = nullptr; }

    // The card's place in the list, from 0: its identifiers and the name a screen reader
    // speaks ("Paiement 1").
    void setPosition(int index);
    void setRemovable(bool removable);
    // Shows the row's kind in its choice list, or no choice while it has none.
    void refresh();
    // Checks the amount's rule and shows its message; true when it passes.
    bool checkRules();
    QList<QWidget *> focusChain() const;

signals:
    void typeChosen(const QString &type);
    void removeRequested();

private:
    PaymentItemState *m_row;
    ChoiceField *m_type;
    TextField *m_amount;
    QToolButton *m_remove;
};
