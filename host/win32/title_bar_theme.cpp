/*
 * Reads the user's theme preference afresh at each call and passes the resulting flag to DWM
 * through a replaceable pointer. The setter's result is ignored, so a system that rejects the
 * attribute keeps its usual title bar.
 */
#include "title_bar_theme.h"

#include <dwmapi.h>

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, which older SDK headers lack.
constexpr DWORD useImmersiveDarkMode = 20;

} // namespace

titleBarTheme::SetWindowAttribute titleBarTheme::setWindowAttribute = &DwmSetWindowAttribute;

void ApplyTitleBarTheme(HWND window)
{
    DWORD lightTheme = 0;
    DWORD size = sizeof lightTheme;
    const LSTATUS read = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
    // A missing value or one that is not a DWORD ends here; otherwise the initial 0 would count as
    // a dark preference.
    if (read != ERROR_SUCCESS)
        return;
    const BOOL dark = lightTheme == 0;
    titleBarTheme::setWindowAttribute(window, useImmersiveDarkMode, &dark, sizeof dark);
}
