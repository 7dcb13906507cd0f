#include "store/simulator_ledger.h"

#include "store/database.h"

void SimulatorLedger::add(const SimulatedRequest &request)
{
    m_db.prepare(
            "INSERT INTO simulator_requests (uid, ifu, type, figures, expires_at, state, code, "
            "confirmation) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .bind(1, request.uid)
        .bind(2, request.ifu)
        .bind(3, request.type)
        .bind(4, request.figures.dump())
        .bind(5, request.expiresAt)
        .bind(6, request.state)
        .bind(7, request.code)
        .bind(8,
              request.confirmation.is_null() ? std::nullopt
                                             : std::optional(request.confirmation.dump()))
        .run();
}

std::optional<SimulatedRequest> SimulatorLedger::find(const std::string &uid)
{
    auto row = m_db.prepare("SELECT uid, ifu, type, figures, expires_at, state, code, confirmation "
                            "FROM simulator_requests WHERE uid = ?");
    row.bind(1, uid);
    if (!row.step())
        return std::nullopt;
    SimulatedRequest request{
        row.text(0),  row.text(1), row.text(2),         Json::parse(row.text(3)),
        row.int64(4), row.text(5), row.optionalText(6), nullptr};
    if (auto confirmation = row.optionalText(7))
        request.confirmation = Json::parse(*confirmation);
    return request;
}

void SimulatorLedger::save(const SimulatedRequest &request)
{
    m_db.prepare(
            "UPDATE simulator_requests SET state = ?, code = ?, confirmation = ? WHERE uid = ?")
        .bind(1, request.state)
        .bind(2, request.code)
        .bind(3,
              request.confirmation.is_null() ? std::nullopt
                                             : std::optional(request.confirmation.dump()))
        .bind(4, request.uid)
        .run();
}

bool SimulatorLedger::isConfirmedCode(const std::string &ifu, const std::string &code)
{
    auto row = m_db.prepare(
        "SELECT 1 FROM simulator_requests WHERE ifu = ? AND code = ? AND state = 'confirmed'");
    row.bind(1, ifu).bind(2, code);
    return row.step();
}

std::pair<std::int64_t, std::int64_t> SimulatorLedger::count(const std::string &ifu,
                                                             const std::string &type)
{
    // The seller's counters, of every type, move one at a time across every process.
    m_db.holdUntilEnd("simulator counters " + ifu);
    m_db.prepare("INSERT INTO simulator_counters (ifu, type, n) VALUES (?, ?, 1) "
                 "ON CONFLICT (ifu, type) DO UPDATE SET n = simulator_counters.n + 1")
        .bind(1, ifu)
        .bind(2, type)
        .run();
    auto row =
        m_db.prepare("SELECT coalesce(sum(CASE WHEN type = ?2 THEN n END), 0), coalesce(sum(n), 0) "
                     "FROM simulator_counters WHERE ifu = ?1");
    row.bind(1, ifu).bind(2, type);
    row.step();
    return {row.int64(0), row.int64(1)};
}
