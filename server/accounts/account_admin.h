#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class Database;
class PasswordHasher;
class SecretBox;

// A refused administrative command; its text is meant for the operator's terminal.
class AdminError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct DemoAccount
{
    std::string email;
    std::string password;
};

inline constexpr const char *demoEmail = "demo@fiscadesk.example";
inline constexpr const char *demoFullName = "Utilisateur Démo";
inline constexpr const char *demoCompanyName = "Entreprise Démo";
inline constexpr const char *demoCompanyIfu = "3201234567890";
inline constexpr const char *demoEnvironment = "test";

// The administrative operations behind the subcommands of fiscadesk-server.
class AccountAdmin
{
public:
    AccountAdmin(Database &database, const PasswordHasher &hasher)
        : m_database(database), m_hasher(hasher)
    {}

    void addCompany(const std::string &name, const std::string &ifu,
                    const std::string &environment);
    void addUser(const std::string &email, const std::string &fullName,
                 const std::string &companyIfu, const std::string &password);
    void setPassword(const std::string &email, const std::string &password);
    // Where the company's invoices go when its environment is not "test": the e-MCF base URL
    // and the company's access token, which is sealed before it is stored.
    void setAuthority(const std::string &companyIfu, const std::string &url,
                      const std::string &token, const SecretBox &secrets);

    // Makes sure the demo company and user exist and that the password kept in `passwordFile`
    // opens the account, and gives the credentials. The password is `password` when given,
    // else the one kept, else a new one drawn at random; a password that changes ends the demo
    // user's sessions.
    DemoAccount seedDemo(const std::optional<std::string> &password,
                         const std::filesystem::path &passwordFile);

    // The IFUs of the companies whose stored authority token does not open with `secrets`
    // (every company that has one when there are no secrets): sealed with another key file.
    std::vector<std::string> companiesWithUnreadableToken(const SecretBox *secrets);

private:
    Database &m_database;
    const PasswordHasher &m_hasher;
};

// Refuses a password that cannot be typed at the login screen: empty, or with white space at
// either end (the client trims both ends before sending).
void checkPassword(const std::string &password);
