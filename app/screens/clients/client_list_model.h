#pragma once

#include "model/json.h"

#include <QAbstractListModel>
#include <vector>

// The rows of the client list, made once from the list loaded: the name, the second line and
// the row's identifier ("client-" followed by the client's id). Records themselves stay in the
// list they came from; a row's number is its place in that list.
class ClientListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { SummaryRole = Qt::UserRole + 1, IdentifierRole };

    using QAbstractListModel::QAbstractListModel;

    // Replaces every row with those of `clients` (a list of records, in order).
    void setClients(const Json &clients);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The row whose identifier is `identifier`, or an invalid index.
    QModelIndex indexOfIdentifier(const QString &identifier) const;

private:
    struct Row
    {
        QString name;
        QString summary;
        QString identifier;
    };

    std::vector<Row> m_rows;
};
