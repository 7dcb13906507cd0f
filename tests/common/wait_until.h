#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Waits, for at most `bound`, until `done` holds; between two checks `pause` lets time pass (a
// test of a Qt program processes its events there). True when `done` held in time. `done` is
// checked once more after the last pause, so that what happened during it still counts.
inline bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds bound,
                      const std::function<void()> &pause)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        pause();
    }
    return true;
}

// The same, sleeping a little between two checks.
inline bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds bound)
{
    return waitUntil(done, bound,
                     [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
}
