#pragma once

#include "screens/invoice_history/invoice_card.h"

#include <QAbstractListModel>
#include <QColor>
#include <deque>
#include <vector>

// The rows of the invoice history's one scrolling column: a header (the counter and the filter
// chips), the "no invoice" card (hidden while there are cards), one card per record loaded,
// and a footer (the "Charger plus" button, hidden when there is no further page). The view
// shows widgets on the three fixed rows; the cards are painted from their texts. Records
// themselves stay in the history's state; a card's invoice number is its place there.
class InvoiceListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class RowKind { header, empty, card, footer };
    enum Role { SubtitleRole = Qt::UserRole + 1, UidRole, AmountRole, ColorRole };

    static constexpr int headerRow = 0;
    static constexpr int emptyRow = 1;
    static constexpr int firstCardRow = 2;

    using QAbstractListModel::QAbstractListModel;

    // Brings the rows in line with `cards`: when only pages were appended since the last call
    // (same `revision`) the new cards are added at the end, otherwise every card is replaced.
    void sync(const std::deque<InvoiceCard> &cards, int revision);

    int cardCount() const { return int(m_cards.size()); }
    RowKind kind(int row) const
    {
        if (row == headerRow)
            return RowKind::header;
        if (row == emptyRow)
            return RowKind::empty;
        return row == firstCardRow + int(m_tall.size()) ? RowKind::footer : RowKind::card;
    }
    // The place in the records of the card at `row`, or -1 for another row.
    int invoiceAt(int row) const { return kind(row) == RowKind::card ? row - firstCardRow : -1; }
    QModelIndex cardIndex(int invoice) const { return index(firstCardRow + invoice); }
    QModelIndex footerIndex() const { return index(rowCount() - 1); }
    // Read by the delegate for every row when the view lays the rows out, hence not through
    // data(): true when the card at `row` has its third line.
    bool hasUidLine(int row) const { return m_tall[size_t(row - firstCardRow)]; }
    const InvoiceCard &card(int row) const { return m_cards[size_t(row - firstCardRow)]; }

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
