#pragma once

#include <QString>
#include <optional>
#include <vector>

// The modules of a QR code (ISO/IEC 18004) of a text: byte mode on its UTF-8 bytes, error
// correction level L, the smallest version that holds it, the mask chosen by the standard's
// penalty rule.
struct QrModules
{
    int count = 0;             // modules per side
    std::vector<bool> modules; // row by row, true for a dark module
};

// Nothing when the text is too long for any version.
std::optional<QrModules> encodeQrModules(const QString &text);
