#include "screens/invoice_history/invoice_list_model.h"

void InvoiceListModel::sync(const std::deque<InvoiceCard> &cards, int revision)
{
    const size_t known = m_cards.size();
    if (revision == m_revision && cards.size() == known)
        return;
    if (revision != m_revision && known > 0) {
        beginRemoveRows({}, firstCardRow, firstCardRow + int(known) - 1);
        m_cards.clear();
        m_tall.clear();
        endRemoveRows();
    }
    m_revision = revision;
    const size_t from = m_cards.size();
    if (cards.size() <= from)
        return;
    beginInsertRows({}, firstCardRow + int(from), firstCardRow + int(cards.size()) - 1);
    for (size_t i = from; i < cards.size(); ++i) {
        m_cards.push_back(cards[i]);
        m_tall.push_back(!m_cards.back().uid.isEmpty());
    }
    endInsertRows();
}

int InvoiceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : firstCardRow + int(m_tall.size()) + 1;
}

QVariant InvoiceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || kind(index.row()) != RowKind::card)
        return {};
    const InvoiceCard &row = card(index.row());
    switch (role) {
    case Qt::DisplayRole: return row.title;
    case SubtitleRole: return row.subtitle;
    case UidRole: return row.uid;
    case AmountRole: return row.amount;
    case ColorRole: return row.colour;
    case Qt::AccessibleTextRole: {
        // A screen reader speaks the card's lines in order, with a pause between them.
        QStringList lines{row.title, row.subtitle};
        for (const QString &line : {row.uid, row.amount})
            if (!line.isEmpty())
                lines << line;
        return lines.join(QStringLiteral(", "));
    }
    default: return {};
    }
}

Qt::ItemFlags InvoiceListModel::flags(const QModelIndex &index) const
{
    // Only cards can be current or selected; the other rows hold widgets of their own.
    if (!index.isValid() || kind(index.row()) != RowKind::card)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
