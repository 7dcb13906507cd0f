#include "api/client_endpoints.h"

#include "api/path_id.h"
#include "core/client_validation.h"
#include "http/authentication.h"
#include "http/json_body.h"
#include "http/json_response.h"
#include "store/clients.h"
#include "store/database.h"

namespace fiscadesk::api {
namespace {

using http::Json;

constexpr auto kClientNotFound = "Client introuvable.";

Json clientRecord(const store::Client& client) {
    return Json{{"id", client.id},
                {"name", client.fields.name},
                {"ifu", client.fields.ifu},
                {"contact", client.fields.contact},
                {"address", client.fields.address}};
}

// The validated fields of the body, or nothing once the refusal has been answered.
std::optional<store::ClientFields> readClient(const httplib::Request& request,
                                              httplib::Response& response) {
    const auto body = http::readJsonObject(request, response);
    if (!body) return std::nullopt;
    auto checked = core::validateClient(*body);
    if (auto* problems = std::get_if<std::vector<std::string>>(&checked)) {
        http::sendValidationError(response, "Client invalide.", *problems);
        return std::nullopt;
    }
    return std::get<store::ClientFields>(std::move(checked));
}

}  // namespace

void addClientRoutes(http::Router& router, ServerContext& context) {
    auto& auth = context.authenticator;
    auto& database = context.database;

    router.add("GET", "/api/v1/clients",
               auth.guard([&database](const httplib::Request& request,
                                      httplib::Response& response, const http::PathParams&,
                                      const store::Session& session) {
                   const auto query = core::trimmed(request.get_param_value("q"));
                   auto connection = database.connection();
                   Json data = Json::array();
                   for (const auto& client :
                        store::ClientRepository(*connection).search(session.companyId, query))
                       data.push_back(clientRecord(client));
                   http::sendJson(response, 200, Json{{"data", std::move(data)}});
               }));

    router.add("POST", "/api/v1/clients",
               auth.guard([&database](const httplib::Request& request,
                                      httplib::Response& response, const http::PathParams&,
                                      const store::Session& session) {
                   const auto fields = readClient(request, response);
                   if (!fields) return;
                   auto connection = database.connection();
                   store::Transaction transaction(*connection);
                   const auto saved =
                       store::ClientRepository(*connection).add(session.companyId, *fields);
                   transaction.commit();
                   http::sendJson(response, 201, clientRecord(saved));
               }));

    router.add("PUT", "/api/v1/clients/{id}",
               auth.guard([&database](const httplib::Request& request,
                                      httplib::Response& response, const http::PathParams& params,
                                      const store::Session& session) {
                   const auto id = pathId(params);
                   if (!id) return http::sendError(response, 404, kClientNotFound);
                   const auto fields = readClient(request, response);
                   if (!fields) return;
                   auto connection = database.connection();
                   store::Transaction transaction(*connection);
                   const auto saved = store::ClientRepository(*connection)
                                          .update(session.companyId, *id, *fields);
                   if (!saved) return http::sendError(response, 404, kClientNotFound);
                   transaction.commit();
                   http::sendJson(response, 200, clientRecord(*saved));
               }));

    router.add("DELETE", "/api/v1/clients/{id}",
               auth.guard([&database](const httplib::Request&, httplib::Response& response,
                                      const http::PathParams& params,
                                      const store::Session& session) {
                   const auto id = pathId(params);
                   if (!id) return http::sendError(response, 404, kClientNotFound);
                   auto connection = database.connection();
                   store::Transaction transaction(*connection);
                   if (!store::ClientRepository(*connection).remove(session.companyId, *id))
                       return http::sendError(response, 404, kClientNotFound);
                   transaction.commit();
                   response.status = 204;
               }));
}

}  // namespace fiscadesk::api
