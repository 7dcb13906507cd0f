#pragma once

#include <thread>

// Loads the system's font configuration on a thread of its own while Qt starts and the module
// loads: reading fontconfig's files is the largest single cost before the first window, and
// nothing needs fonts until the first screen is built. `wait` before anything draws or measures
// text (fontconfig would otherwise load a second configuration of its own meanwhile).
class FontWarmUp
{
public:
    FontWarmUp();
    ~FontWarmUp() { wait(); }
    FontWarmUp(const FontWarmUp &) = delete;
    FontWarmUp &operator=(const FontWarmUp &) = delete;

    void wait();

private:
    std::thread m_thread;
};
