/*
 * Ends transactions with their scope, brings a schema up to date step by step, and lends out
 * pooled connections. A lease takes an idle connection or opens one, and its destructor returns it
 * to the idle list, which the mutex guards.
 */
#include "store/database.h"

// The flag is cleared only once the commit has returned, so a commit that throws is still rolled
// back here. Errors are swallowed because a destructor must not throw.
Transaction::~Transaction()
{
    if (!m_open)
        return;
    try {
        m_connection.rollback();
    } catch (...) {}
}

void Transaction::commit()
{
    m_connection.commit();
    m_open = false;
}

ReadTransaction::~ReadTransaction()
{
    try {
        m_connection.commit();
    } catch (...) {
        try {
            m_connection.rollback();
        } catch (...) {}
    }
}

void migrateInSteps(Connection &connection, std::int64_t newest,
                    const std::function<std::int64_t(Connection &)> &version,
                    const std::function<void(Connection &, std::int64_t current)> &step)
{
    // Each step commits by itself: from schema 3 to 5, a failure in the second step keeps the
    // first. The step must raise the version, or the loop never ends.
    for (;;) {
        Transaction transaction(connection);
        const auto current = version(connection);
        if (current > newest)
            throw DatabaseError("the database was written by a newer fiscadesk-server (schema "
                                + std::to_string(current) + ")");
        if (current == newest)
            return;
        step(connection, current);
        transaction.commit();
    }
}

Database::Lease::Lease(Database &owner, std::unique_ptr<Connection> connection)
    : m_owner(&owner), m_connection(std::move(connection))
{}

Database::Lease::~Lease()
{
    if (m_connection)
        m_owner->giveBack(std::move(m_connection));
}

Database::Lease Database::connection()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            auto connection = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(*this, std::move(connection));
        }
    }
    // Opened after the mutex is released, so a slow opening holds up no other lease.
    return Lease(*this, open());
}

void Database::keep(std::unique_ptr<Connection> connection) { giveBack(std::move(connection)); }

void Database::giveBack(std::unique_ptr<Connection> connection)
{
    std::lock_guard lock(m_mutex);
    // A broken connection is dropped, and the idle ones with it, which were most likely cut at
    // the same time: the next leases open new ones.
    if (!connection->usable()) {
        m_idle.clear();
        return;
    }
    m_idle.push_back(std::move(connection));
}
