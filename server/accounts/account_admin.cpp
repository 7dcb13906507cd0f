/*
 * Carries out the operator's account commands on the store. The adding and changing commands check
 * their input first, then take a connection, open a transaction, look up the rows they depend on,
 * write and commit. A refusal is thrown as AdminError before the commit is reached. Passwords are
 * stored as hashes and authority tokens sealed, and replacing a user's password also removes that
 * user's sessions. Seeding the demo account additionally keeps a password file in step with the
 * database, under a named lock.
 */
#include "accounts/account_admin.h"

#include "accounts/demo_password_file.h"
#include "core/client_validation.h"
#include "core/url_parts.h"
#include "security/password_hasher.h"
#include "security/secret_box.h"
#include "security/session_token.h"
#include "store/accounts.h"
#include "store/database.h"
#include "store/sessions.h"

namespace {

// True for plain http to this machine. The character after the host decides: after "localhost",
// the end of the text, ":8080" or "/api" passes, while ".example" does not, since it continues
// into another host name. The comparison is case-sensitive. Text like "localhost:x@host" passes
// too, which is why setAuthority also runs checkAuthorityAddress.
bool isLoopbackHttp(const std::string &url)
{
    for (const char *prefix : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
        const std::string start = prefix;
        if (url.rfind(start, 0) == 0
            && (url.size() == start.size() || url[start.size()] == ':' || url[start.size()] == '/'))
            return true;
    }
    return false;
}

// Refuses what would send the token elsewhere than the URL seems to say, or nowhere: user
// information before the host ("https://name@host"), an empty host, a port that is not a
// number from 1 to 65535.
void checkAuthorityAddress(const std::string &url)
{
    const auto parts = splitUrl(url);
    // Tested before the host and the port, so that an address with credentials gets the message
    // that says where the token belongs.
    if (parts && parts->hasUserInfo)
        throw AdminError("l'adresse de la DGI ne doit pas contenir d'identifiants (nom@hôte) : "
                         "donnez le jeton d'accès sur l'entrée standard");
    if (!parts || parts->host.empty())
        throw AdminError("l'adresse de la DGI n'a pas d'hôte");
    // A URL without a port is accepted; only a port that is written out has to be valid.
    if (parts->port && !portNumber(*parts->port))
        throw AdminError("le port de l'adresse de la DGI doit être un nombre de 1 à 65535");
}

} // namespace

void checkPassword(const std::string &password)
{
    if (password.empty())
        throw AdminError("le mot de passe ne doit pas être vide");
    // Also refuses a password made only of white space, which trimming changes to an empty one.
    if (trimmed(password) != password)
        throw AdminError("le mot de passe ne doit ni commencer ni finir par une espace");
}

void AccountAdmin::addCompany(const std::string &name, const std::string &ifu,
                              const std::string &environment)
{
    if (trimmed(name).empty())
        throw AdminError("le nom de la société ne doit pas être vide");
    // The IFU is tested as given, not trimmed: a space around the 13 digits is refused, whereas
    // the name and the environment are stored trimmed.
    if (!isIfu(ifu))
        throw AdminError("l'IFU doit compter exactement 13 chiffres");
    if (trimmed(environment).empty())
        throw AdminError("l'environnement ne doit pas être vide");
    auto connection = m_database.connection();
    Transaction transaction(*connection);
    AccountRepository accounts(*connection);
    // Looked up in the transaction that inserts, so a duplicate is refused with a message naming
    // the IFU.
    if (accounts.companyByIfu(ifu))
        throw AdminError("une société a déjà l'IFU " + ifu);
    accounts.addCompany(trimmed(name), ifu, trimmed(environment));
    transaction.commit();
}

void AccountAdmin::addUser(const std::string &email, const std::string &fullName,
                           const std::string &companyIfu, const std::string &password)
{
    // The normalised address serves for the checks, the search for a duplicate and the stored row
    // alike.
    const auto address = normaliseEmail(email);
    if (address.empty() || address.find('@') == std::string::npos)
        throw AdminError("l'adresse e-mail n'est pas valide");
    if (trimmed(fullName).empty())
        throw AdminError("le nom complet ne doit pas être vide");
    checkPassword(password);
    // Hashed before the connection is taken, so the transaction is not held open during the
    // computation.
    const auto hash = m_hasher.hash(password);
    auto connection = m_database.connection();
    Transaction transaction(*connection);
    AccountRepository accounts(*connection);
    const auto company = accounts.companyByIfu(companyIfu);
    if (!company)
        throw AdminError("aucune société n'a l'IFU " + companyIfu);
    if (accounts.userByEmail(address))
        throw AdminError("l'utilisateur " + address + " existe déjà");
    accounts.addUser(company->id, address, trimmed(fullName), hash);
    transaction.commit();
}

void AccountAdmin::setPassword(const std::string &email, const std::string &password)
{
    checkPassword(password);
    const auto hash = m_hasher.hash(password);
    auto connection = m_database.connection();
    // The new hash and the removal of the sessions share one commit, so neither is committed
    // without the other.
    Transaction transaction(*connection);
    AccountRepository accounts(*connection);
    const auto user = accounts.userByEmail(email);
    if (!user)
        throw AdminError("aucun utilisateur n'a l'adresse e-mail " + normaliseEmail(email));
    accounts.setPasswordHash(user->id, hash);
    // A new password ends every session opened with the old one.
    SessionRepository(*connection).removeForUser(user->id);
    transaction.commit();
}

void AccountAdmin::setAuthority(const std::string &companyIfu, const std::string &url,
                                const std::string &token, const SecretBox &secrets)
{
    // The scheme is tested before the address is taken apart: https to any host, or http to this
    // machine only.
    if (url.rfind("https://", 0) != 0 && !isLoopbackHttp(url))
        throw AdminError("l'adresse de la DGI doit commencer par https:// (http:// seulement "
                         "vers cette machine : 127.0.0.1, [::1] ou localhost), pour que le jeton "
                         "d'accès ne passe jamais en clair");
    checkAuthorityAddress(url);
    if (trimmed(token).empty())
        throw AdminError("le jeton d'accès ne doit pas être vide");
    auto connection = m_database.connection();
    Transaction transaction(*connection);
    AccountRepository accounts(*connection);
    const auto company = accounts.companyByIfu(companyIfu);
    if (!company)
        throw AdminError("aucune société n'a l'IFU " + companyIfu);
    // Sealing happens before the write and the commit, so if it throws, the company's stored
    // address and token are not replaced.
    accounts.setAuthority(company->id, url, secrets.seal(trimmed(token)));
    transaction.commit();
}

std::vector<std::string> AccountAdmin::companiesWithUnreadableToken(const SecretBox *secrets)
{
    auto connection = m_database.connection();
    std::vector<std::string> unreadable;
    for (const auto &company : AccountRepository(*connection).companiesWithAuthorityToken()) {
        try {
            // The opened token is discarded; only whether opening throws matters. Success skips to
            // the next company, while an exception or a null `secrets` falls through to the list.
            if (secrets) {
                secrets->open(*company.sealedAuthorityToken);
                continue;
            }
        } catch (const std::exception &) {}
        unreadable.push_back(company.ifu);
    }
    return unreadable;
}

DemoAccount AccountAdmin::seedDemo(const std::optional<std::string> &password,
                                   const std::filesystem::path &passwordFile)
{
    // Processes started together on one database make the account once, and the second reads
    // the password that the first has written.
    const auto guard = m_database.lock("demo account");
    // Read under the lock, which is held until the function returns, so the file and the account
    // are compared and changed as a pair.
    const auto stored = readDemoPassword(passwordFile);
    std::optional<User> user;
    {
        // This connection goes out of scope before the password is verified or hashed; the write
        // below takes another.
        auto connection = m_database.connection();
        user = AccountRepository(*connection).userByEmail(demoEmail);
    }
    // The stored password stays while it still opens the account and no other was given.
    if (user && stored && (!password || *password == *stored)
        && m_hasher.verify(user->passwordHash, *stored))
        return DemoAccount{demoEmail, *stored};

    // The given password wins over the stored one, and a new one is drawn only when there is
    // neither. With "abc" stored and "xyz" given, "xyz" is chosen. A given but empty password
    // still counts as given, and checkPassword then refuses it before anything is written.
    const std::string chosen = password ? *password : stored ? *stored : newPassword();
    checkPassword(chosen);
    const auto hash = m_hasher.hash(chosen);
    {
        auto connection = m_database.connection();
        Transaction transaction(*connection);
        AccountRepository accounts(*connection);
        // An existing user only gets the new hash and loses its sessions. Otherwise the company is
        // looked up by its IFU first, as it may exist without the demo user, and is not added
        // twice.
        if (const auto existing = accounts.userByEmail(demoEmail)) {
            accounts.setPasswordHash(existing->id, hash);
            SessionRepository(*connection).removeForUser(existing->id);
        } else {
            const auto company = accounts.companyByIfu(demoCompanyIfu);
            const auto companyId = company
                ? company->id
                : accounts.addCompany(demoCompanyName, demoCompanyIfu, demoEnvironment);
            accounts.addUser(companyId, demoEmail, demoFullName, hash);
        }
        transaction.commit();
    }
    // Written only after the commit. If this fails, the file no longer matches the account: the
    // next call finds that its password does not verify, and sets the account again from the given
    // password, the file's, or a new one.
    writeDemoPassword(passwordFile, chosen);
    return DemoAccount{demoEmail, chosen};
}
