/*
 * Stores and finds companies and their users through prepared statements, with values bound as
 * parameters rather than written into the SQL. Lookups add their own WHERE clause to a shared
 * column list, and readCompany() or readUser() turns the row into a struct by column position. A
 * single lookup without a match gives nullopt. E-mails go through normaliseEmail() both when
 * stored and when searched, so the two sides agree on one spelling.
 */
#include "store/accounts.h"

#include "core/clock.h"
#include "store/database.h"

#include <algorithm>
#include <cctype>

namespace {

// The indexes follow the order of companyColumns, so a column added or moved there must change
// here too. The authority URL and token are read as optional, since a company may not have them
// yet.
Company readCompany(const Statement &row)
{
    return {row.int64(0), row.text(1),         row.text(2),
            row.text(3),  row.optionalText(4), row.optionalText(5)};
}

// Tied to the order of userColumns in the same way.
User readUser(const Statement &row)
{
    return {row.int64(0), row.int64(1), row.text(2), row.text(3), row.text(4)};
}

// The trailing space matters: the queries append WHERE directly to this text.
constexpr auto companyColumns =
    "SELECT id, name, ifu, environment, authority_url, authority_token FROM companies ";
constexpr auto userColumns = "SELECT id, company_id, email, full_name, password_hash FROM users ";

} // namespace

std::int64_t AccountRepository::addCompany(const std::string &name, const std::string &ifu,
                                           const std::string &environment)
{
    auto row = m_db.prepare("INSERT INTO companies (name, ifu, environment, created_at) "
                            "VALUES (?, ?, ?, ?) RETURNING id");
    row.bind(1, name).bind(2, ifu).bind(3, environment).bind(4, nowIsoUtc());
    // The step runs the insert and lands on the row that RETURNING produces, so the new id comes
    // without a second query.
    row.step();
    return row.int64(0);
}

std::optional<Company> AccountRepository::companyById(std::int64_t id)
{
    auto row = m_db.prepare(std::string(companyColumns) + "WHERE id = ?");
    row.bind(1, id);
    if (!row.step())
        return std::nullopt;
    return readCompany(row);
}

std::optional<Company> AccountRepository::companyByIfu(const std::string &ifu)
{
    auto row = m_db.prepare(std::string(companyColumns) + "WHERE ifu = ?");
    row.bind(1, ifu);
    if (!row.step())
        return std::nullopt;
    return readCompany(row);
}

// Companies whose token is still NULL are left out. The tokens come back as stored, still sealed.
std::vector<Company> AccountRepository::companiesWithAuthorityToken()
{
    auto row = m_db.prepare(std::string(companyColumns)
                            + "WHERE authority_token IS NOT NULL ORDER BY ifu");
    std::vector<Company> companies;
    while (row.step())
        companies.push_back(readCompany(row));
    return companies;
}

// The token must already be sealed by the caller, as it is written unchanged. An unknown company
// id updates no row and is not reported.
void AccountRepository::setAuthority(std::int64_t companyId, const std::string &url,
                                     const std::string &sealedToken)
{
    m_db.prepare("UPDATE companies SET authority_url = ?, authority_token = ? WHERE id = ?")
        .bind(1, url)
        .bind(2, sealedToken)
        .bind(3, companyId)
        .run();
}

// Takes a finished password hash, not the password; only the e-mail is altered before it is
// stored.
std::int64_t AccountRepository::addUser(std::int64_t companyId, const std::string &email,
                                        const std::string &fullName,
                                        const std::string &passwordHash)
{
    auto row =
        m_db.prepare("INSERT INTO users (company_id, email, full_name, password_hash, created_at) "
                     "VALUES (?, ?, ?, ?, ?) RETURNING id");
    row.bind(1, companyId)
        .bind(2, normaliseEmail(email))
        .bind(3, fullName)
        .bind(4, passwordHash)
        .bind(5, nowIsoUtc());
    row.step();
    return row.int64(0);
}

std::optional<User> AccountRepository::userByEmail(const std::string &email)
{
    auto row = m_db.prepare(std::string(userColumns) + "WHERE email = ?");
    // The column holds normalised text, so an address typed with capitals or stray spaces would
    // miss its row without this.
    row.bind(1, normaliseEmail(email));
    if (!row.step())
        return std::nullopt;
    return readUser(row);
}

std::optional<User> AccountRepository::userById(std::int64_t id)
{
    auto row = m_db.prepare(std::string(userColumns) + "WHERE id = ?");
    row.bind(1, id);
    if (!row.step())
        return std::nullopt;
    return readUser(row);
}

bool AccountRepository::setPasswordHash(std::int64_t userId, const std::string &passwordHash)
{
    m_db.prepare("UPDATE users SET password_hash = ? WHERE id = ?")
        .bind(1, passwordHash)
        .bind(2, userId)
        .run();
    // Read straight after the update, before another statement on this connection can replace the
    // count. False means that no user has this id.
    return m_db.changes() > 0;
}

// Trims the ends and lowers the case; blanks inside the text stay. Text that is empty or all
// blanks gives an empty string.
std::string normaliseEmail(const std::string &email)
{
    const auto first = email.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = email.find_last_not_of(" \t\r\n");
    // For a space, a tab, "Ab" and a space, first is 2 and last is 3, so 2 characters are kept and
    // become "ab".
    std::string result = email.substr(first, last - first + 1);
    // std::tolower() is undefined for negative values, which a plain char can hold for non-ASCII
    // bytes; hence the unsigned parameter.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}
