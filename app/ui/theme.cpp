/*
 * Derives a colour scheme from seed colours and turns it into what Qt draws with. fromSeed fills a
 * scheme by way of tone, colorScheme keeps the one instance, and applyApplicationTheme feeds it to
 * both the palette and the style sheet, so the two agree. The sheet picks widgets by dynamic
 * properties such as role, variant and error, which the widget code sets; a name changed here must
 * change there too.
 */
#include "ui/theme.h"

#include <QApplication>
#include <QFont>
#include <QLocale>
#include <QPalette>
#include <QStyleFactory>

namespace {

// A colour of the seed's hue at the given lightness (0-100) and saturation scale.
QColor tone(QColor seed, double lightness, double saturationScale = 1.0)
{
    // Qt reports hue -1 for a grey, raised to 0 here; its saturation is 0, so the hue does not
    // show. The clamp keeps a scale above 1 in range. For the brand navy, a saturation of about
    // 0.64 times 0.25 gives 0.16, a faint tint.
    const QColor hsl = seed.toHsl();
    const double saturation = std::clamp(hsl.hslSaturationF() * saturationScale, 0.0, 1.0);
    return QColor::fromHslF(std::max(hsl.hslHueF(), 0.0f), saturation, lightness / 100.0);
}

// The style sheet, written with {role} placeholders filled from the scheme.
QString styleSheet(const ColorScheme &c)
{
    // Padding shrinks from 12 to 11 px where the border grows from 1 to 2, so the text stays 13 px
    // from the edge on focus or error. The error rule follows the focus rule with equal weight, so
    // a focused field in error keeps the error border. The button radius of 20 is half the 40 px
    // minimum height, which rounds the ends fully.
    QString sheet = QStringLiteral(R"(
QWidget { color: {onSurface}; }
QToolTip { color: {inverseOnSurface}; background: {inverseSurface}; border: none; padding: 4px 8px; }
QPushButton { min-height: 40px; border-radius: 20px; padding: 0 24px; font-weight: 600; }
QPushButton[variant="filled"] { background: {primary}; color: {onPrimary}; border: none; }
QPushButton[variant="filled"]:hover { background: {primaryHover}; }
QPushButton[variant="filled"]:disabled { background: {outlineVariant}; color: {disabledText}; }
QPushButton[variant="outlined"] { background: transparent; color: {primary}; border: 1px solid {outline}; }
QPushButton[variant="outlined"]:hover { background: {primaryWash}; }
QPushButton[variant="outlined"]:disabled { color: {disabledText}; border-color: {outlineVariant}; }
QPushButton[variant="text"] { background: transparent; color: {primary}; border: none; padding: 0 12px; }
QPushButton[variant="text"]:hover { background: {primaryWash}; }
QToolButton[variant="icon"] { border: none; border-radius: 20px; min-width: 40px; min-height: 40px; background: transparent; }
QToolButton[variant="icon"]:hover { background: rgba(255, 255, 255, 40); }
QLineEdit, QComboBox { min-height: 40px; padding: 0 12px; border: 1px solid {outline}; border-radius: 6px; background: {field}; color: {onSurface}; selection-background-color: {primary}; }
QLineEdit:focus, QComboBox:focus { border: 2px solid {primary}; padding: 0 11px; }
QLineEdit:disabled, QComboBox:disabled { color: {disabledText}; border-color: {outlineVariant}; }
QLineEdit[error="true"], QComboBox[error="true"] { border: 2px solid {error}; padding: 0 11px; }
QComboBox::drop-down { border: none; width: 28px; }
QComboBox QAbstractItemView { background: {field}; border: 1px solid {outlineVariant}; selection-background-color: {primaryWash}; selection-color: {onSurface}; outline: none; }
QLabel[role="fieldLabel"] { color: {onSurfaceVariant}; font-size: 9pt; font-weight: 600; }
QLabel[role="fieldLabel"][error="true"] { color: {error}; }
QLabel[role="helper"], QLabel[role="counter"] { color: {onSurfaceVariant}; font-size: 8pt; }
QLabel[role="error"] { color: {error}; font-size: 8pt; }
QFrame[role="card"], QFrame[role="section"] { background: {field}; border: 1px solid {outlineVariant}; border-radius: 12px; }
QLabel[role="sectionTitle"] { font-size: 11pt; font-weight: 700; color: {primary}; }
QFrame[role="titleBar"] { background: {primary}; }
QFrame[role="titleBar"] QLabel { color: {onPrimary}; font-size: 14pt; font-weight: 600; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QDialog { background: {field}; }
QLabel[role="dialogTitle"] { font-size: 15pt; color: {onSurface}; }
QLabel[role="notice"] { background: {inverseSurface}; color: {inverseOnSurface}; border-radius: 6px; padding: 14px 16px; }
QLabel[role="notice"][tone="success"] { background: #2E7D32; color: white; }
)");
    // A placeholder in the sheet needs a row here, or it stays in the text as it is. primaryHover
    // is the primary with its brightness raised by 35 %; primaryWash is the primary at alpha 24 of
    // 255, about 9 %, so what lies beneath shows through.
    const std::pair<const char *, QColor> roles[] = {
        {"onSurface", c.onSurface},
        {"inverseOnSurface", c.inverseOnSurface},
        {"inverseSurface", c.inverseSurface},
        {"primary", c.primary},
        {"onPrimary", c.onPrimary},
        {"primaryHover", c.primary.lighter(135)},
        {"outlineVariant", c.outlineVariant},
        {"disabledText", c.outline},
        {"outline", c.outline},
        {"primaryWash", QColor(c.primary.red(), c.primary.green(), c.primary.blue(), 24)},
        {"field", QColor(Qt::white)},
        {"error", c.error},
        {"onSurfaceVariant", c.onSurfaceVariant},
    };
    // The braces are part of the search text, so {primary} does not match inside {primaryHover}
    // and the rows can stand in any order.
    for (const auto &[role, colour] : roles)
        sheet.replace(QLatin1Char('{') + QLatin1String(role) + QLatin1Char('}'),
                      styleSheetColor(colour));
    return sheet;
}

} // namespace

ColorScheme ColorScheme::fromSeed(QColor seed, QColor primary, QColor secondary)
{
    // The primary and secondary are kept as given; their containers, the surfaces and the outlines
    // are tones. Lightness sets the contrast, such as 10 on 90 for text on the primary container,
    // and small saturation scales leave the neutrals nearly grey. The error colours are fixed,
    // whatever the seed.
    ColorScheme c;
    c.primary = primary;
    c.onPrimary = Qt::white;
    c.primaryContainer = tone(seed, 90);
    c.onPrimaryContainer = tone(seed, 10);
    c.secondary = secondary;
    c.onSecondary = tone(secondary, 10);
    c.secondaryContainer = tone(secondary, 90, 0.6);
    c.onSecondaryContainer = tone(secondary, 12);
    c.surface = tone(seed, 98.5, 0.25);
    c.onSurface = tone(seed, 11, 0.2);
    c.surfaceContainer = tone(seed, 95, 0.2);
    c.surfaceContainerHigh = tone(seed, 92, 0.2);
    c.onSurfaceVariant = tone(seed, 30, 0.15);
    c.outline = tone(seed, 52, 0.12);
    c.outlineVariant = tone(seed, 82, 0.15);
    c.error = QColor(0xB3, 0x26, 0x1E);
    c.onError = Qt::white;
    c.errorContainer = QColor(0xF9, 0xDE, 0xDC);
    c.onErrorContainer = QColor(0x41, 0x0E, 0x0B);
    c.inverseSurface = tone(seed, 20, 0.15);
    c.inverseOnSurface = tone(seed, 95, 0.2);
    return c;
}

QString styleSheetColor(const QColor &colour)
{
    // Alpha is written as 0-255 like the other channels: the navy wash becomes rgba(16, 43, 73,
    // 24).
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

const ColorScheme &colorScheme()
{
    // Built at the first call and kept until the program ends, so callers may hold the reference.
    static const ColorScheme scheme = ColorScheme::fromSeed(brand::navy, brand::navy, brand::mint);
    return scheme;
}

void applyApplicationTheme(QApplication &app)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    const ColorScheme &c = colorScheme();
    // The palette serves what the style sheet leaves to the Fusion style.
    QPalette palette;
    palette.setColor(QPalette::Window, c.surface);
    palette.setColor(QPalette::WindowText, c.onSurface);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, c.surfaceContainer);
    palette.setColor(QPalette::Text, c.onSurface);
    palette.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
    palette.setColor(QPalette::Button, c.surfaceContainer);
    palette.setColor(QPalette::ButtonText, c.primary);
    palette.setColor(QPalette::Highlight, c.primary);
    palette.setColor(QPalette::HighlightedText, c.onPrimary);
    palette.setColor(QPalette::ToolTipBase, c.inverseSurface);
    palette.setColor(QPalette::ToolTipText, c.inverseOnSurface);
    palette.setColor(QPalette::Link, c.primary);
    app.setPalette(palette);

    QFont font = app.font();
    // Families are tried in order, and the first one installed is used.
    font.setFamilies(
        {QStringLiteral("Roboto"), QStringLiteral("Segoe UI"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(10);
    app.setFont(font);
    app.setStyleSheet(styleSheet(c));
}
