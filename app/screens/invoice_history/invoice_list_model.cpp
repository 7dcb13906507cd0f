/*
 * Holds the list's own copy of the cards and announces each difference to the views as rows
 * removed, inserted or changed. sync() follows the state's list by its revision and length, while
 * updateCard() handles a card replaced in place, which changes neither. Both keep m_tall in step
 * with m_cards.
 */
#include "screens/invoice_history/invoice_list_model.h"

void InvoiceListModel::sync(const std::deque<InvoiceCard> &cards, int revision)
{
    const size_t known = m_cards.size();
    if (revision == m_revision && cards.size() == known)
        return;
    if (revision != m_revision && known > 0) {
        // The last row is inclusive, 0 to 19 for 20 cards, hence the test for an empty list above.
        beginRemoveRows({}, 0, int(known) - 1);
        m_cards.clear();
        m_tall.clear();
        endRemoveRows();
    }
    m_revision = revision;
    const size_t from = m_cards.size();
    // An emptied list ends here. Otherwise, going from 20 cards to 40 inserts rows 20 to 39.
    if (cards.size() <= from)
        return;
    beginInsertRows({}, int(from), int(cards.size()) - 1);
    for (size_t i = from; i < cards.size(); ++i) {
        m_cards.push_back(cards[i]);
        m_tall.push_back(!m_cards.back().uid.isEmpty());
    }
    endInsertRows();
}

void InvoiceListModel::updateCard(int invoice, const InvoiceCard &card)
{
    if (invoice < 0 || invoice >= cardCount())
        return;
    m_cards[size_t(invoice)] = card;
    m_tall[size_t(invoice)] = !card.uid.isEmpty();
    emit dataChanged(index(invoice), index(invoice));
}

int InvoiceListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a row has no children.
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant InvoiceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= cardCount())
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
        // Only these two lines may be left out, so an empty one adds no stray pause.
        for (const QString &line : {row.uid, row.amount})
            if (!line.isEmpty())
                lines << line;
        return lines.join(QStringLiteral(", "));
    }
    // How automation finds the card from outside the program.
    case Qt::AccessibleDescriptionRole: return row.identifier;
    default: return {};
    }
}

Qt::ItemFlags InvoiceListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
