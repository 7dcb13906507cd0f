#include "authority/simulator_service.h"

#include "http/authentication.h"
#include "http/json_response.h"

#include <thread>

namespace fiscadesk::authority {
namespace {

bool authorised(const httplib::Request& request, httplib::Response& response) {
    if (http::bearerToken(request)) return true;
    http::sendJson(response, 401, refusal("AUTHENTIFICATION", "Jeton d'accès requis."));
    return false;
}

}  // namespace

SimulatorService::Behaviour SimulatorService::behaviour(const std::string& operation) {
    std::lock_guard lock(mutex_);
    return behaviours_[operation];
}

void SimulatorService::answer(httplib::Response& response, const std::string& operation,
                              const std::function<AuthorityAnswer()>& act) {
    const auto chosen = behaviour(operation);
    if (chosen.refuse) {
        http::sendJson(response, 400, refusal("REFUS_SIMULE", "Refus simulé par le banc d'essai."));
        return;
    }
    const auto result = act();
    // Acts first, answers late: a caller that gives up does not know what happened.
    if (chosen.delay.count() > 0) std::this_thread::sleep_for(chosen.delay);
    http::sendJson(response, result.outcome == Outcome::Accepted ? 200 : 400, result.body);
}

void SimulatorService::addRoutes(http::Router& router) {
    router.add("POST", "/api/invoice",
               [this](const httplib::Request& request, httplib::Response& response,
                      const http::PathParams&) {
                   if (!authorised(request, response)) return;
                   const auto body = Json::parse(request.body, nullptr, false);
                   if (!body.is_object()) {
                       http::sendJson(response, 400,
                                      refusal("REQUETE_INVALIDE", "Corps JSON invalide."));
                       return;
                   }
                   answer(response, "submit", [&] { return simulator_.submit(body); });
               });
    router.add("PUT", "/api/invoice/{uid}/confirm",
               [this](const httplib::Request& request, httplib::Response& response,
                      const http::PathParams& params) {
                   if (!authorised(request, response)) return;
                   answer(response, "confirm",
                          [&] { return simulator_.confirm(params.at("uid")); });
               });
    router.add("PUT", "/api/invoice/{uid}/cancel",
               [this](const httplib::Request& request, httplib::Response& response,
                      const http::PathParams& params) {
                   if (!authorised(request, response)) return;
                   answer(response, "cancel", [&] { return simulator_.cancel(params.at("uid")); });
               });
    router.add("GET", "/simulator/requests/{uid}",
               [this](const httplib::Request&, httplib::Response& response,
                      const http::PathParams& params) {
                   const auto state = simulator_.state(params.at("uid"));
                   if (!state) return http::sendError(response, 404, "Demande introuvable.");
                   http::sendJson(response, 200, Json{{"uid", params.at("uid")}, {"state", *state}});
               });
    router.add("PUT", "/simulator/behaviour",
               [this](const httplib::Request& request, httplib::Response& response,
                      const http::PathParams&) {
                   const auto body = Json::parse(request.body, nullptr, false);
                   const auto operation =
                       body.is_object() ? body.value("operation", std::string()) : std::string();
                   if (operation != "submit" && operation != "confirm" && operation != "cancel") {
                       http::sendError(response, 400, "Opération inconnue.");
                       return;
                   }
                   std::lock_guard lock(mutex_);
                   auto& chosen = behaviours_[operation];
                   chosen.delay = std::chrono::milliseconds(body.value("delayMs", 0));
                   chosen.refuse = body.value("refuse", false);
                   http::sendJson(response, 200, body);
               });
}

}  // namespace fiscadesk::authority
