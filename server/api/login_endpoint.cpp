/*
 * Exchanges an e-mail and a password for a session token. The body is checked first, then the
 * throttle is asked, then the hasher verifies the password, and only an accepted login writes a
 * session. Each attempt that the throttle lets through must be reported back with finish(),
 * whatever its outcome.
 */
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

namespace {

// A missing member and one that is not a string both read as empty, so they are reported as
// missing fields.
std::string textMember(const Json &body, const char *key)
{
    const auto found = body.find(key);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

Json userRecord(const User &user, const Company &company)
{
    return Json{
        {"fullName", user.fullName},
        {"email", user.email},
        {"company",
         {{"name", company.name}, {"ifu", company.ifu}, {"environment", company.environment}}}};
}

void login(ServerContext &context, const HttpRequest &request, HttpResponse &response)
{
    const auto body = readJsonObject(request, response);
    if (!body)
        return;
    const std::string email = textMember(*body, "email");
    const std::string password = textMember(*body, "password");
    std::vector<std::string> missing;
    // Tested in its normalised form, the one used for the throttle and the account lookup.
    if (normaliseEmail(email).empty())
        missing.push_back("L'adresse e-mail est requise.");
    if (password.empty())
        missing.push_back("Le mot de passe est requis.");
    if (!missing.empty()) {
        sendValidationError(response, "Identifiants incomplets.", missing);
        return;
    }

    const std::string account = normaliseEmail(email);
    // A value means that the account must wait, and gives the seconds. This attempt was not let
    // through, so finish() is not called for it.
    if (const auto wait = context.throttle.begin(account)) {
        response.setHeader("Retry-After", std::to_string(wait->count()));
        sendError(response, 429,
                  "Trop de tentatives de connexion. Réessayez dans " + std::to_string(wait->count())
                      + " secondes.");
        return;
    }

    std::optional<User> user;
    bool accepted = false;
    try {
        {
            // The inner block gives the connection back before the password is verified, so none
            // is held during the hashing.
            auto connection = context.database.connection();
            user = AccountRepository(*connection).userByEmail(account);
        }
        if (user) {
            accepted = context.hasher.verify(user->passwordHash, password);
        } else {
            // An unknown address still goes through the hasher, and then gets the same 401 as a
            // wrong password.
            context.hasher.verifyNothing(password);
        }
    } catch (...) {
        // A failure of the database or the hasher counts as an unsuccessful attempt; without this
        // the begin() above would stay unmatched.
        context.throttle.finish(account, false);
        throw;
    }
    context.throttle.finish(account, accepted);
    if (!accepted) {
        sendError(response, 401, "Adresse e-mail ou mot de passe incorrect.");
        return;
    }

    const std::string token = newSessionToken();
    auto connection = context.database.connection();
    Transaction transaction(*connection);
    const auto company = AccountRepository(*connection).companyById(user->companyId);
    SessionRepository sessions(*connection);
    const auto now = nowSeconds();
    sessions.removeExpired(now);
    // Only the digest is stored: the token itself leaves in the answer and cannot be read back
    // from the sessions.
    sessions.add(tokenDigest(token), user->id, now + context.tokenLifetime.count());
    transaction.commit();
    sendJson(response, 200, Json{{"token", token}, {"user", userRecord(*user, *company)}});
}

} // namespace

void addLoginRoute(Router &router, ServerContext &context)
{
    router.add("POST", "/api/v1/login",
               [&context](const HttpRequest &request, HttpResponse &response, const PathParams &) {
                   login(context, request, response);
               });
}
