#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Connection;

struct ClientFields
{
    std::string name;
    std::string ifu;
    std::string contact;
    std::string address;
};

struct Client
{
    std::int64_t id = 0;
    ClientFields fields;
};

// One company's directory of clients. Every call is scoped to a company: another company's
// client behaves exactly like a missing one.
class ClientRepository
{
public:
    explicit ClientRepository(Connection &connection) : m_db(connection) {}

    // Every client of the company whose name, IFU, contact or address contains `query`, without
    // regard to case or accents; all of them when the query is empty. Sorted by name.
    std::vector<Client> search(std::int64_t companyId, const std::string &query);
    Client add(std::int64_t companyId, const ClientFields &fields);
    // Nothing when the company has no such client.
    std::optional<Client> update(std::int64_t companyId, std::int64_t id,
                                 const ClientFields &fields);
    bool remove(std::int64_t companyId, std::int64_t id);

private:
    Connection &m_db;
};
