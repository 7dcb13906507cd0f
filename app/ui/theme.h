#pragma once

#include <QColor>

class QApplication;

// The application's colours: a light scheme derived from the brand navy, with the brand navy
// as primary and the brand mint as secondary.
struct ColorScheme
{
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor surface, onSurface, surfaceContainer, surfaceContainerHigh, onSurfaceVariant;
    QColor outline, outlineVariant;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor inverseSurface, inverseOnSurface;

    static ColorScheme fromSeed(QColor seed, QColor primary, QColor secondary);
};

namespace brand {
inline const QColor navy{0x10, 0x2B, 0x49};     // 0xFF102B49
inline const QColor mint{0x73, 0xDF, 0xC0};     // 0xFF73DFC0
inline const QColor deepNavy{0x0A, 0x1F, 0x36}; // 0xFF0A1F36, the login background
inline const QColor slate{0x47, 0x55, 0x69};    // 0xFF475569
inline const QColor grey{0x64, 0x74, 0x8B};     // 0xFF64748B
} // namespace brand

// The colours of the full-width action buttons, by what they do.
namespace actionColor {
inline const QColor blue{0x14, 0x5C, 0x9E};   // send to the authority
inline const QColor orange{0xE6, 0x51, 0x00}; // a test, or a doubt to clear
inline const QColor green{0x2E, 0x7D, 0x32};  // confirm for good
inline const QColor red{0xC6, 0x28, 0x28};    // cancel
} // namespace actionColor

// `colour` as a style sheet writes it, its transparency included: "rgba(r, g, b, a)".
QString styleSheetColor(const QColor &colour);

// The scheme in use (light only, whatever the system prefers).
const ColorScheme &colorScheme();

// Installs the palette, fonts, style sheet and the US English locale of the toolkit's own texts.
void applyApplicationTheme(QApplication &app);
