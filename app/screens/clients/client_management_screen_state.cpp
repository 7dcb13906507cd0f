/*
 * Runs the client screen's requests as coroutines and reports by signals: changed for the list,
 * noticeRequested for a change that failed. Only load() replaces the records; editing and deleting
 * ask the user first, then go through runChange(), which reloads on success. The screen can go
 * away during a wait, so the coroutines keep a QPointer to this object and test it before they
 * touch a member again.
 */
#include "screens/clients/client_management_screen_state.h"

#include "api/failures.h"
#include "model/client_record.h"
#include "screens/clients/client_edit_dialog.h"
#include "ui/dialogs.h"
#include "ui/screen.h"

namespace {

bool succeeded(const Json &result)
{
    return jsonString(result, "status") == QStringLiteral("success");
}

QString messageOf(const Json &result) { return jsonMemberText(result, "message"); }

} // namespace

ClientManagementScreenState::ClientManagementScreenState(Screen *screen, const QString &apiBaseUrl,
                                                         const QString &token, bool selectionMode)
    : QObject(screen), m_screen(screen), m_selectionMode(selectionMode),
      m_service(apiBaseUrl, token)
{}

void ClientManagementScreenState::close() { m_service.close(); }

// Static, so that it can be asked after the object is gone; the pointer is tested before the
// screen is read through it.
bool ClientManagementScreenState::stillOpen(const QPointer<ClientManagementScreenState> &self)
{
    return self && stillShown(self->m_screen);
}

QCoro::Task<> ClientManagementScreenState::load()
{
    // Marks this load as the latest. If load 1 is still waiting when load 2 starts, the answer to
    // 1 is dropped and clearing the loading flag is left to 2.
    const int generation = ++m_loadGeneration;
    m_loading = true;
    m_errorMessage.reset();
    emit changed();

    const QPointer<ClientManagementScreenState> self(this);
    Json result;
    std::optional<QString> failure;
    try {
        result = co_await m_service.listClients(m_searchText);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    // The order matters: the counter is a member and cannot be read once the object is destroyed.
    if (!stillOpen(self) || generation != m_loadGeneration)
        co_return;

    if (failure) {
        m_errorMessage = QStringLiteral("Impossible de charger les clients : ") + *failure;
    } else if (succeeded(result)) {
        m_clients = std::move(result["clients"]);
        // Tells redraw() to rebuild the rows; on a failure the old records and their revision
        // stay.
        ++m_clientsRevision;
    } else {
        m_errorMessage = messageOf(result);
    }
    m_loading = false;
    emit changed();
}

QCoro::Task<> ClientManagementScreenState::editClient(std::optional<Json> client)
{
    const QPointer<ClientManagementScreenState> self(this);
    QCoro::Task<std::optional<Json>> asking = askClientDetails(m_screen, client);
    const std::optional<Json> details = co_await std::move(asking);
    if (!details || !stillOpen(self))
        co_return;

    // Without an id the record is a new client. For an edit the id comes from the original record,
    // as the dialog's answer does not carry it.
    std::optional<QString> id;
    if (client)
        id = clientRecord::text(*client, "id");
    QCoro::Task<> saving = runChange(m_service.saveClient(*details, id),
                                     QStringLiteral("Impossible d'enregistrer le client : "));
    co_await std::move(saving);
}

QCoro::Task<> ClientManagementScreenState::deleteClient(Json client)
{
    const QPointer<ClientManagementScreenState> self(this);
    // The tasks are named: GCC 12 may destroy temporaries of a co_await expression twice.
    QCoro::Task<std::optional<bool>> asking =
        askConfirmation(m_screen,
                        {QStringLiteral("Supprimer ce client ?"),
                         QStringLiteral("Le client « ") + clientRecord::text(client, "name")
                             + QStringLiteral(" » sera retiré du carnet."),
                         QStringLiteral("Annuler"), QStringLiteral("Supprimer"),
                         QStringLiteral("confirm-delete-client-button")});
    const std::optional<bool> answer = co_await std::move(asking);
    // A dismissed question gives an empty optional, which also differs from true, so it stops here
    // just like a refusal.
    if (answer != true || !stillOpen(self))
        co_return;
    QCoro::Task<> deleting = runChange(m_service.deleteClient(clientRecord::text(client, "id")),
                                       QStringLiteral("Impossible de supprimer le client : "));
    co_await std::move(deleting);
}

// Takes its arguments by value, since the prefix is still needed after the wait and a reference
// might not last that long.
QCoro::Task<> ClientManagementScreenState::runChange(QCoro::Task<Json> change,
                                                     QString failurePrefix)
{
    const QPointer<ClientManagementScreenState> self(this);
    Json result;
    std::optional<QString> failure;
    try {
        result = co_await std::move(change);
    } catch (const std::exception &error) {
        failure = failureText(error);
    }
    if (!stillOpen(self))
        co_return;

    // The prefix goes only before an exception's text; a refusal shows the service's own message.
    // Both leave the list as it is.
    if (failure)
        emit noticeRequested(failurePrefix + *failure);
    else if (!succeeded(result))
        emit noticeRequested(messageOf(result));
    else
        co_await load();
}
