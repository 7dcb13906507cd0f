#pragma once

#include "api/invoice_service.h"
#include "model/json.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <optional>

class Screen;

// The client directory's mutable state: the search text, the list last loaded, the busy flag
// and why the last load failed. It owns the screen's InvoiceService.
class ClientManagementScreenState : public QObject
{
    Q_OBJECT

public:
    ClientManagementScreenState(Screen *screen, const QString &apiBaseUrl, const QString &token,
                                bool selectionMode);

    bool selectionMode() const { return m_selectionMode; }
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text) { m_searchText = text; }

    // The list last loaded, in the order received; kept while an error hides it.
    const Json &clients() const { return m_clients; }
    // Grows each time `clients` is replaced, so that a view rebuilds only then.
    int clientsRevision() const { return m_clientsRevision; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    // Loads the list for the current search text. When loads overlap, the last one started wins.
    QCoro::Task<> load();
    // Asks for a client's details (a new one when given none) and saves them, then reloads.
    QCoro::Task<> editClient(std::optional<Json> client);
    // Asks for confirmation and deletes the client, then reloads.
    QCoro::Task<> deleteClient(Json client);

    // Closes the service: requests in flight end and their outcome is dropped.
    void close();

signals:
    void changed();
    // A transient message for the user (a refused or failed save or delete).
    void noticeRequested(const QString &text);

private:
    // True while the state and its screen are still there after a wait. Static: after a wait,
    // nothing may be called on a state that may be gone.
    static bool stillOpen(const QPointer<ClientManagementScreenState> &self);
    // Runs a save or a delete: a refusal or a failure becomes a notice, a success reloads.
    QCoro::Task<> runChange(QCoro::Task<Json> change, QString failurePrefix);

    QPointer<Screen> m_screen;
    const bool m_selectionMode;
    InvoiceService m_service;
    QString m_searchText;
    Json m_clients = Json::array();
    int m_clientsRevision = 0;
    bool m_loading = true;
    std::optional<QString> m_errorMessage;
    int m_loadGeneration = 0;
};
