#pragma once

#include "core/json.h"

#include <cstdint>
#include <optional>
#include <string>

class Connection;

// The authority simulator's own records: its pending, confirmed and cancelled requests and its
// counters per seller. Kept in SQLite so that pending requests survive a restart.
struct SimulatedRequest
{
    std::string uid;
    std::string ifu;
    std::string type;
    Json figures;
    std::int64_t expiresAt = 0;
    std::string state; // "pending", "confirmed", "cancelled"
    std::optional<std::string> code;
    Json confirmation;
};

class SimulatorLedger
{
public:
    explicit SimulatorLedger(Connection &connection) : m_db(connection) {}

    void add(const SimulatedRequest &request);
    std::optional<SimulatedRequest> find(const std::string &uid);
    void save(const SimulatedRequest &request);
    bool isConfirmedCode(const std::string &ifu, const std::string &code);
    // Adds one to the seller's counter for the type; gives the new count for the type and the
    // new count over every type. Inside a write transaction.
    std::pair<std::int64_t, std::int64_t> count(const std::string &ifu, const std::string &type);

private:
    Connection &m_db;
};
