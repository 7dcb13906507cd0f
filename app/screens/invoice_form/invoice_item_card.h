#pragma once

#include <QFrame>
#include <QList>

class ChoiceField;
class InvoiceItemState;
class QToolButton;
class TextField;

// The card of one article of the invoice form, bound to its row: what is typed goes straight
// into the row. Two lines: name, unit price and quantity; tax group, specific tax, article code
// and the remove button.
class InvoiceItemCard : public QFrame
{
    Q_OBJECT

public:
    InvoiceItemCard(InvoiceItemState *row, QWidget *parent = nullptr);

    InvoiceItemState *row() const { return m_row; }
    // Unbinds the card from its row, which is going away; the card then writes nothing.
    void release() { m_row = nullptr; }

    // The card's place in the list, from 0: its identifiers and the name a screen reader
    // speaks ("Article 1").
    void setPosition(int index);
    void setRemovable(bool removable);
    // Shows the row's tax group in its choice list.
    void refresh();
    // Checks the rules of the name, price and quantity and shows their messages; true when all
    // pass.
    bool checkRules();
    // The card's controls in their visual order.
    QList<QWidget *> focusChain() const;

signals:
    // The price, quantity or specific tax was changed: the total must follow.
    void amountEdited();
    void taxGroupChosen(const QString &group);
    void removeRequested();

private:
    InvoiceItemState *m_row;
    TextField *m_name;
    TextField *m_price;
    TextField *m_quantity;
    ChoiceField *m_taxGroup;
    TextField *m_taxSpecific;
    TextField *m_code;
    QToolButton *m_remove;
};
