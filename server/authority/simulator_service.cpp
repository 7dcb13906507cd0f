/*
 * Exposes the simulator over HTTP and lets tests disturb it. The three invoice routes require a
 * bearer token and pass the simulator call as a function to answer, which looks up the behaviour
 * set for that operation and then refuses, or acts and possibly delays. The behaviour route writes
 * that map while other requests read it, so both sides take the mutex. The two /simulator routes
 * ask for no token.
 */
#include "authority/simulator_service.h"

#include "http/authentication.h"
#include "http/json_response.h"

#include <thread>

namespace {

// On false the 401 is already written, so the caller must return without touching the response.
// Only the token's presence matters, not its value.
bool authorised(const HttpRequest &request, HttpResponse &response)
{
    if (bearerToken(request))
        return true;
    sendJson(response, 401, authorityRefusal("AUTHENTIFICATION", "Jeton d'accès requis."));
    return false;
}

} // namespace

SimulatorService::Behaviour SimulatorService::behaviour(const std::string &operation)
{
    // Returns a copy, so the lock is not held while the simulator acts or the delay runs.
    // operator[] inserts a default for an operation not yet set, so even this lookup can modify
    // the map.
    std::lock_guard lock(m_mutex);
    return m_behaviours[operation];
}

void SimulatorService::answer(HttpResponse &response, const std::string &operation,
                              const std::function<AuthorityAnswer()> &act)
{
    const auto chosen = behaviour(operation);
    // A simulated refusal comes before act, so the ledger is unchanged and a configured delay is
    // ignored.
    if (chosen.refuse) {
        sendJson(response, 400,
                 authorityRefusal("REFUS_SIMULE", "Refus simulé par le banc d'essai."));
        return;
    }
    const auto result = act();
    // Acts first, answers late: a caller that gives up does not know what happened.
    if (chosen.delay.count() > 0)
        std::this_thread::sleep_for(chosen.delay);
    sendJson(response, result.outcome == Outcome::accepted ? 200 : 400, result.body);
}

// The handlers capture this, so the service must outlive the router's use of them.
void SimulatorService::addRoutes(Router &router)
{
    router.add("POST", "/api/invoice",
               [this](const HttpRequest &request, HttpResponse &response, const PathParams &) {
                   if (!authorised(request, response))
                       return;
                   // With exceptions off, malformed text parses to a discarded value, which is not
                   // an object and gets the 400.
                   const auto body = Json::parse(request.body, nullptr, false);
                   if (!body.is_object()) {
                       sendJson(response, 400,
                                authorityRefusal("REQUETE_INVALIDE", "Corps JSON invalide."));
                       return;
                   }
                   answer(response, "submit", [&] { return m_simulator.submit(body); });
               });
    router.add(
        "PUT", "/api/invoice/{uid}/confirm",
        [this](const HttpRequest &request, HttpResponse &response, const PathParams &params) {
            if (!authorised(request, response))
                return;
            answer(response, "confirm", [&] { return m_simulator.confirm(params.at("uid")); });
        });
    router.add(
        "PUT", "/api/invoice/{uid}/cancel",
        [this](const HttpRequest &request, HttpResponse &response, const PathParams &params) {
            if (!authorised(request, response))
                return;
            answer(response, "cancel", [&] { return m_simulator.cancel(params.at("uid")); });
        });
    router.add("GET", "/simulator/requests/{uid}",
               [this](const HttpRequest &, HttpResponse &response, const PathParams &params) {
                   const auto state = m_simulator.state(params.at("uid"));
                   if (!state)
                       return sendError(response, 404, "Demande introuvable.");
                   sendJson(response, 200, Json{{"uid", params.at("uid")}, {"state", *state}});
               });
    router.add("PUT", "/simulator/behaviour",
               [this](const HttpRequest &request, HttpResponse &response, const PathParams &) {
                   const auto body = Json::parse(request.body, nullptr, false);
                   const auto operation =
                       body.is_object() ? body.value("operation", std::string()) : std::string();
                   if (operation != "submit" && operation != "confirm" && operation != "cancel") {
                       sendError(response, 400, "Opération inconnue.");
                       return;
                   }
                   // Both settings are replaced: a member left out returns to its default, so
                   // {"operation": "confirm"} alone clears an earlier delay or refusal.
                   std::lock_guard lock(m_mutex);
                   auto &chosen = m_behaviours[operation];
                   chosen.delay = std::chrono::milliseconds(body.value("delayMs", 0));
                   chosen.refuse = body.value("refuse", false);
                   sendJson(response, 200, body);
               });
}
