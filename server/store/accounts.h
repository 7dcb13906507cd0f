#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Connection;

struct Company
{
    std::int64_t id = 0;
    std::string name;
    std::string ifu;
    std::string environment;
    // Where the e-MCF relay sends this company's invoices, and its access token, sealed.
    std::optional<std::string> authorityUrl;
    std::optional<std::string> sealedAuthorityToken;
};

struct User
{
    std::int64_t id = 0;
    std::int64_t companyId = 0;
    std::string email;
    std::string fullName;
    std::string passwordHash;
};

// Companies and their users. E-mail addresses are stored as given to `normaliseEmail`.
class AccountRepository
{
public:
    explicit AccountRepository(Connection &connection) : m_db(connection) {}

    std::int64_t addCompany(const std::string &name, const std::string &ifu,
                            const std::string &environment);
    std::optional<Company> companyById(std::int64_t id);
    std::optional<Company> companyByIfu(const std::string &ifu);
    // The companies that have an authority token stored, in IFU order.
    std::vector<Company> companiesWithAuthorityToken();
    void setAuthority(std::int64_t companyId, const std::string &url,
                      const std::string &sealedToken);

    std::int64_t addUser(std::int64_t companyId, const std::string &email,
                         const std::string &fullName, const std::string &passwordHash);
    std::optional<User> userByEmail(const std::string &email);
    std::optional<User> userById(std::int64_t id);
    // False when there is no such user.
    bool setPasswordHash(std::int64_t userId, const std::string &passwordHash);

private:
    Connection &m_db;
};

// Trims white space and lower-cases ASCII letters, so that one address gives one account.
std::string normaliseEmail(const std::string &email);
