/*
 * Removal sets the flag first, so isShown is already false inside closeScreen.
 */
#include "ui/screen.h"

void Screen::markRemoved()
{
    if (m_removed)
        return;
    m_removed = true;
    closeScreen();
}
