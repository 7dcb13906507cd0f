/*
 * Serves the client directory over HTTP: list, add, update and remove. Each handler runs behind
 * the authenticator's guard and passes the session's companyId to ClientRepository, so the company
 * is never taken from the request. Bodies are read and validated before a connection is taken, and
 * changes run inside a Transaction that is committed before the success answer is written.
 */
#include "api/client_endpoints.h"

#include "api/path_id.h"
#include "core/client_validation.h"
#include "http/authentication.h"
#include "http/json_body.h"
#include "http/json_response.h"
#include "store/clients.h"
#include "store/database.h"

namespace {

// Shared by an id that does not parse and an id that the repository does not find, so the two
// answers are identical.
constexpr auto clientNotFound = "Client introuvable.";

// The one JSON shape of a client, used for list items as well as for the answers to POST and PUT.
Json clientRecord(const Client &client)
{
    return Json{{"id", client.id},
                {"name", client.fields.name},
                {"ifu", client.fields.ifu},
                {"contact", client.fields.contact},
                {"address", client.fields.address}};
}

// The validated fields of the body, or nothing once the refusal has been answered.
std::optional<ClientFields> readClient(const HttpRequest &request, HttpResponse &response)
{
    // On a malformed body readJsonObject has written the answer itself, so callers of readClient
    // must return without touching the response again.
    const auto body = readJsonObject(request, response);
    if (!body)
        return std::nullopt;
    auto checked = validateClient(*body);
    // The validator gives either a list of problems or the checked fields. All the problems go out
    // in one answer, so that the user can correct them together.
    if (auto *problems = std::get_if<std::vector<std::string>>(&checked)) {
        sendValidationError(response, "Client invalide.", *problems);
        return std::nullopt;
    }
    return std::get<ClientFields>(std::move(checked));
}

} // namespace

void addClientRoutes(Router &router, ServerContext &context)
{
    // The handlers keep a reference to the database after this function returns, so the context
    // must outlive the router's routes.
    auto &auth = context.authenticator;
    auto &database = context.database;

    router.add("GET", "/api/v1/clients",
               auth.guard([&database](const HttpRequest &request, HttpResponse &response,
                                      const PathParams &, const Session &session) {
                   const auto query = trimmed(request.param("q"));
                   auto connection = database.connection();
                   // Starts as an explicit array, so that a search without matches gives "data":
                   // [] and not null.
                   Json data = Json::array();
                   for (const auto &client :
                        ClientRepository(*connection).search(session.companyId, query))
                       data.push_back(clientRecord(client));
                   sendJson(response, 200, Json{{"data", std::move(data)}});
               }));

    router.add("POST", "/api/v1/clients",
               auth.guard([&database](const HttpRequest &request, HttpResponse &response,
                                      const PathParams &, const Session &session) {
                   const auto fields = readClient(request, response);
                   if (!fields)
                       return;
                   auto connection = database.connection();
                   Transaction transaction(*connection);
                   const auto saved = ClientRepository(*connection).add(session.companyId, *fields);
                   // Commits before answering: if the commit throws, no 201 has been written for a
                   // client that was not stored.
                   transaction.commit();
                   sendJson(response, 201, clientRecord(saved));
               }));

    router.add("PUT", "/api/v1/clients/{id}",
               auth.guard([&database](const HttpRequest &request, HttpResponse &response,
                                      const PathParams &params, const Session &session) {
                   const auto id = pathId(params);
                   // The id is checked before the body, so a bad id with a bad body gets the 404
                   // and not the validation error.
                   if (!id)
                       return sendError(response, 404, clientNotFound);
                   const auto fields = readClient(request, response);
                   if (!fields)
                       return;
                   auto connection = database.connection();
                   Transaction transaction(*connection);
                   const auto saved =
                       ClientRepository(*connection).update(session.companyId, *id, *fields);
                   // No row of this company has the id; the handler leaves without committing.
                   if (!saved)
                       return sendError(response, 404, clientNotFound);
                   transaction.commit();
                   sendJson(response, 200, clientRecord(*saved));
               }));

    router.add("DELETE", "/api/v1/clients/{id}",
               auth.guard([&database](const HttpRequest &, HttpResponse &response,
                                      const PathParams &params, const Session &session) {
                   const auto id = pathId(params);
                   if (!id)
                       return sendError(response, 404, clientNotFound);
                   auto connection = database.connection();
                   Transaction transaction(*connection);
                   if (!ClientRepository(*connection).remove(session.companyId, *id))
                       return sendError(response, 404, clientNotFound);
                   transaction.commit();
                   // A 204 carries no body, so only the status is set.
                   response.status = 204;
               }));
}
