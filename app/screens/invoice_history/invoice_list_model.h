#pragma once

#include "screens/invoice_history/invoice_card.h"

#include <QAbstractListModel>
#include <QColor>
#include <deque>
#include <vector>

// The cards of the invoice history, one row per record loaded, in the order received; the list's
// delegate paints them from their texts. Records themselves stay in the history's state; a
// card's row is its record's place there.
class InvoiceListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { SubtitleRole = Qt::UserRole + 1, UidRole, AmountRole, ColorRole };

    using QAbstractListModel::QAbstractListModel;

    // Brings the rows in line with `cards`: when only pages were appended since the last call
    // (same `revision`) the new cards are added at the end, otherwise every card is replaced.
    void sync(const std::deque<InvoiceCard> &cards, int revision);
    // Replaces the card at row `invoice`, whose record changed.
    void updateCard(int invoice, const InvoiceCard &card);

    int cardCount() const { return int(m_cards.size()); }
    QModelIndex cardIndex(int invoice) const { return index(invoice); }
    // Read by the delegate for every row when the view lays the rows out, hence not through
    // data(): true when the card at `row` has its third line.
    bool hasUidLine(int row) const { return m_tall[size_t(row)]; }
    const InvoiceCard &card(int row) const { return m_cards[size_t(row)]; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // A deque: appending a page never moves the cards already made.
    std::deque<InvoiceCard> m_cards;
    // Whether each card has its UID line, apart from the cards, so that laying out thousands
    // of rows reads one small array.
    std::vector<bool> m_tall;
    int m_revision = -1;
};
