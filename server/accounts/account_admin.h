#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace fiscadesk::store {
class Database;
}
namespace fiscadesk::security {
class PasswordHasher;
class SecretBox;
}

namespace fiscadesk::accounts {

// A refused administrative command; its text is meant for the operator's terminal.
class AdminError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DemoAccount {
    std::string email;
    std::string password;
};

inline constexpr const char* kDemoEmail = "demo@fiscadesk.example";
inline constexpr const char* kDemoFullName = "Utilisateur Démo";
inline constexpr const char* kDemoCompanyName = "Entreprise Démo";
inline constexpr const char* kDemoCompanyIfu = "3201234567890";
inline constexpr const char* kDemoEnvironment = "test";

// The administrative operations behind the subcommands of fiscadesk-server.
class AccountAdmin {
public:
    AccountAdmin(store::Database& database, const security::PasswordHasher& hasher)
        : database_(database), hasher_(hasher) {}

    void addCompany(const std::string& name, const std::string& ifu,
                    const std::string& environment);
    void addUser(const std::string& email, const std::string& fullName,
                 const std::string& companyIfu, const std::string& password);
    void setPassword(const std::string& email, const std::string& password);
    // Where the company's invoices go when its environment is not "test": the e-MCF base URL
    // and the company's access token, which is sealed before it is stored.
    void setAuthority(const std::string& companyIfu, const std::string& url,
                      const std::string& token, const security::SecretBox& secrets);

    // Creates the demo company and user unless the demo user exists already. Gives the
    // credentials when it created them; `password` is used when given, else one is drawn.
    std::optional<DemoAccount> seedDemo(const std::optional<std::string>& password);

private:
    store::Database& database_;
    const security::PasswordHasher& hasher_;
};

// Refuses a password that cannot be typed at the login screen: empty, or with white space at
// either end (the client trims both ends before sending).
void checkPassword(const std::string& password);

}  // namespace fiscadesk::accounts
