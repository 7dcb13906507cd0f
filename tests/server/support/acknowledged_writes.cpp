/*
 * Writes to a server under load and keeps a tally that can be checked against what a server lists
 * later. The constructor logs in and starts the threads, write() records a success once its answer
 * is in, and stop() ends them and returns the tally, which holdsAll() can compare with the result
 * of holdingsOf(). The threads use the server object by reference, so it has to outlive them.
 */
#include "support/acknowledged_writes.h"

#include "support/invoices.h"

#include <algorithm>

Holdings holdingsOf(const ServerProcess &server)
{
    auto client = server.client();
    const auto token = login(client, TwoCompanies::emailA, TwoCompanies::password);
    Holdings held;
    const auto clients = body(client.Get("/api/v1/clients", bearer(token)));
    for (const auto &record : clients["data"])
        held.clients.insert(record["name"].get<std::string>());
    // Pages count from 1: 250 invoices take three requests, and with none the first answer ends
    // the loop.
    for (int page = 1;; ++page) {
        const auto answer = body(
            client.Get("/api/v1/invoices?perPage=100&page=" + std::to_string(page), bearer(token)));
        for (const auto &record : answer["data"])
            held.invoices.insert(record["id"].get<long long>());
        if (page >= answer["pagination"]["totalPages"].get<int>())
            return held;
    }
}

bool holdsAll(const Holdings &held, const Holdings &expected)
{
    // std::includes needs sorted ranges, which std::set gives. Extra records pass, since a write
    // may be stored though its answer was lost.
    return std::includes(held.invoices.begin(), held.invoices.end(), expected.invoices.begin(),
                         expected.invoices.end())
        && std::includes(held.clients.begin(), held.clients.end(), expected.clients.begin(),
                         expected.clients.end());
}

AcknowledgedWrites::AcknowledgedWrites(const ServerProcess &server, bool withInvoices, int writers,
                                       const std::string &prefix)
    : m_server(server), m_prefix(prefix)
{
    auto probe = server.client();
    // Set before the threads start, since they read it without the lock.
    m_token = login(probe, TwoCompanies::emailA, TwoCompanies::password);
    for (int w = 0; w < writers; ++w)
        m_writers.emplace_back([this, w, withInvoices] { write(w, withInvoices && w % 2 == 1); });
}

AcknowledgedWrites::~AcknowledgedWrites() { stop(); }

Holdings AcknowledgedWrites::acknowledged() const
{
    std::lock_guard lock(m_mutex);
    return m_acknowledged;
}

Holdings AcknowledgedWrites::stop()
{
    // The flag is read between requests, so the join waits for those under way. joinable() lets
    // the destructor call this again.
    m_stop = true;
    for (auto &writer : m_writers)
        if (writer.joinable())
            writer.join();
    return acknowledged();
}

void AcknowledgedWrites::write(int writer, bool invoices)
{
    auto client = m_server.client();
    for (int i = 0; !m_stop; ++i) {
        // Writer 1 makes "w1-0", "w1-1" and so on with the default prefix; a name that failed is
        // not tried again.
        const auto name = m_prefix + std::to_string(writer) + "-" + std::to_string(i);
        if (invoices) {
            const auto result =
                submitInvoice(client, m_token, name,
                              sale(TwoCompanies::ifuA, Json::array({article("Eau", 500, 1, "A")})));
            if (result && result->status == 202) {
                std::lock_guard lock(m_mutex);
                m_acknowledged.invoices.insert(body(result)["id"].get<long long>());
                ++m_count;
            }
        } else {
            const auto result = client.Post("/api/v1/clients", bearer(m_token),
                                            Json{{"name", name}}.dump(), "application/json");
            if (result && result->status == 201) {
                std::lock_guard lock(m_mutex);
                m_acknowledged.clients.insert(name);
                ++m_count;
            }
        }
    }
}
