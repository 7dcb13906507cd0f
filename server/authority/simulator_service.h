#pragma once

#include "authority/simulator.h"
#include "http/router.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>

// The simulator served over the e-MCF HTTP API (`fiscadesk-server authority-sim`), so that the
// relay can be exercised end to end:
//   POST /api/invoice, PUT /api/invoice/{uid}/confirm, PUT /api/invoice/{uid}/cancel
// with "Authorization: Bearer <any token>"; 200 with the answer, or 400 with
// {"errorCode", "errorDesc"}.
// For tests, PUT /simulator/behaviour {"operation": "submit"|"confirm"|"cancel",
// "delayMs": N, "refuse": true|false} makes an operation answer late (after acting) or refuse,
// and GET /simulator/requests/{uid} tells a request's state without touching it.
class SimulatorService
{
public:
    explicit SimulatorService(Simulator &simulator) : m_simulator(simulator) {}

    void addRoutes(Router &router);

private:
    struct Behaviour
    {
        std::chrono::milliseconds delay{0};
        bool refuse = false;
    };

    Behaviour behaviour(const std::string &operation);
    void answer(HttpResponse &response, const std::string &operation,
                const std::function<AuthorityAnswer()> &act);

    Simulator &m_simulator;
    std::mutex m_mutex;
    std::map<std::string, Behaviour> m_behaviours;
};
