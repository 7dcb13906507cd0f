/*
 * Copies the texts that the list shows out of the records once, then answers the view from those
 * copies. A new list resets the whole model, which invalidates earlier indexes and the view's
 * current row; a caller keeps its place by noting the row's identifier beforehand and looking it
 * up again afterwards.
 */
#include "screens/clients/client_list_model.h"

#include "model/client_record.h"

void ClientListModel::setClients(const Json &clients)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(clients.size());
    for (const Json &client : clients)
        m_rows.push_back({clientRecord::text(client, "name"), clientRecord::summary(client),
                          QStringLiteral("client-") + clientRecord::text(client, "id")});
    endResetModel();
}

int ClientListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ClientListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return row.name;
    case SummaryRole: return row.summary;
    case IdentifierRole:
    // How automation finds the row from outside the program.
    case Qt::AccessibleDescriptionRole: return row.identifier;
    case Qt::AccessibleTextRole:
        // A screen reader speaks both lines, with a pause between them.
        return row.summary.isEmpty() ? row.name : row.name + QStringLiteral(", ") + row.summary;
    case Qt::ToolTipRole:
        return row.summary.isEmpty() ? row.name : row.name + QLatin1Char('\n') + row.summary;
    default: return {};
    }
}

QModelIndex ClientListModel::indexOfIdentifier(const QString &identifier) const
{
    // A linear search; if two rows shared an identifier, the first would be returned.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].identifier == identifier)
            return index(int(i));
    return {};
}
