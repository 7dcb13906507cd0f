/*
 * Runs FcInit on a thread that the first wait joins.
 */
#include "font_warm_up.h"

#include <fontconfig/fontconfig.h>

FontWarmUp::FontWarmUp() : m_thread([] { FcInit(); }) {}

void FontWarmUp::wait()
{
    // False once joined, so the destructor may call this again.
    if (m_thread.joinable())
        m_thread.join();
}
