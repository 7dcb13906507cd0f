#pragma once

#include "support/server_process.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// What company A of TwoCompanies holds: its clients by name, its invoices by id.
struct Holdings
{
    std::set<long long> invoices;
    std::set<std::string> clients;
};

// What the server answers that company A holds.
Holdings holdingsOf(const ServerProcess &server);

// Whether `held` holds everything in `expected`.
bool holdsAll(const Holdings &held, const Holdings &expected);

// Writers on connections of their own that add clients to company A, and, with `withInvoices`,
// submit its sales on every other connection, without pause until stopped, keeping what the
// server acknowledged (201 for a client, 202 for an invoice). A write that fails (the server is
// gone, or refuses for now) is not kept, and the writers go on. Their client names and keys
// begin with `prefix`, so that writers on several servers of one database write apart.
class AcknowledgedWrites
{
public:
    AcknowledgedWrites(const ServerProcess &server, bool withInvoices, int writers = 4,
                       const std::string &prefix = "w");
    ~AcknowledgedWrites();
    AcknowledgedWrites(const AcknowledgedWrites &) = delete;
    AcknowledgedWrites &operator=(const AcknowledgedWrites &) = delete;

    // How many writes were acknowledged so far.
    int count() const { return m_count; }
    // What was acknowledged so far.
    Holdings acknowledged() const;
    // Stops the writers and waits for them; gives everything acknowledged.
    Holdings stop();

private:
    void write(int writer, bool invoices);

    const ServerProcess &m_server;
    const std::string m_prefix;
    std::string m_token;
    mutable std::mutex m_mutex;
    Holdings m_acknowledged;
    std::atomic<int> m_count{0};
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_writers;
};
