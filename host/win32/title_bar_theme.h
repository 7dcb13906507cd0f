#pragma once

#include <windows.h>

// Makes the window's title bar dark when the user prefers dark applications
// ("AppsUseLightTheme" 0), light when the value is anything else; leaves it alone when the
// value is missing.
void ApplyTitleBarTheme(HWND window);

namespace titleBarTheme {
// How the attribute is set; DwmSetWindowAttribute, which tests may replace to see the calls.
using SetWindowAttribute = HRESULT(WINAPI *)(HWND window, DWORD attribute, LPCVOID value,
                                             DWORD size);
extern SetWindowAttribute setWindowAttribute;
} // namespace titleBarTheme
