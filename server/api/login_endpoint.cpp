#include "api/login_endpoint.h"

#include "core/clock.h"
#include "http/json_body.h"
#include "http/json_response.h"
#include "security/login_throttle.h"
#include "security/password_hasher.h"
#include "security/session_token.h"
#include "store/accounts.h"
#include "store/database.h"
#include "store/sessions.h"

namespace fiscadesk::api {
namespace {

using http::Json;

std::string textMember(const Json& body, const char* key) {
    const auto found = body.find(key);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Json userRecord(const store::User& user, const store::Company& company) {
    return Json{{"fullName", user.fullName},
                {"email", user.email},
                {"company",
                 {{"name", company.name},
                  {"ifu", company.ifu},
                  {"environment", company.environment}}}};
}

void login(ServerContext& context, const httplib::Request& request, httplib::Response& response) {
    const auto body = http::readJsonObject(request, response);
    if (!body) return;
    const std::string email = textMember(*body, "email");
    const std::string password = textMember(*body, "password");
    std::vector<std::string> missing;
    if (store::normaliseEmail(email).empty()) missing.push_back("L'adresse e-mail est requise.");
    if (password.empty()) missing.push_back("Le mot de passe est requis.");
    if (!missing.empty()) {
        http::sendValidationError(response, "Identifiants incomplets.", missing);
        return;
    }

    const std::string account = store::normaliseEmail(email);
    if (const auto wait = context.throttle.begin(account)) {
        response.set_header("Retry-After", std::to_string(wait->count()));
        http::sendError(response, 429,
                        "Trop de tentatives de connexion. Réessayez dans " +
                            std::to_string(wait->count()) + " secondes.");
        return;
    }

    std::optional<store::User> user;
    bool accepted = false;
    try {
        {
            auto connection = context.database.connection();
            user = store::AccountRepository(*connection).userByEmail(account);
        }
        if (user) {
            accepted = context.hasher.verify(user->passwordHash, password);
        } else {
            context.hasher.verifyNothing(password);
        }
    } catch (...) {
        context.throttle.finish(account, false);
        throw;
    }
    context.throttle.finish(account, accepted);
    if (!accepted) {
        http::sendError(response, 401, "Adresse e-mail ou mot de passe incorrect.");
        return;
    }

    const std::string token = security::newSessionToken();
    auto connection = context.database.connection();
    store::Transaction transaction(*connection);
    const auto company = store::AccountRepository(*connection).companyById(user->companyId);
    store::SessionRepository sessions(*connection);
    const auto now = core::nowSeconds();
    sessions.removeExpired(now);
    sessions.add(security::tokenDigest(token), user->id, now + context.tokenLifetime.count());
    transaction.commit();
    http::sendJson(response, 200, Json{{"token", token}, {"user", userRecord(*user, *company)}});
}

}  // namespace

void addLoginRoute(http::Router& router, ServerContext& context) {
    router.add("POST", "/api/v1/login",
               [&context](const httplib::Request& request, httplib::Response& response,
                          const http::PathParams&) { login(context, request, response); });
}

}  // namespace fiscadesk::api
