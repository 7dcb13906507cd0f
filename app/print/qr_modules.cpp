/*
 * Encodes a text's UTF-8 bytes as a QR code and copies its modules into a flat list.
 */
#include "print/qr_modules.h"

#include <qrcodegen.hpp>

std::optional<QrModules> encodeQrModules(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::vector<std::uint8_t> bytes(utf8.begin(), utf8.end());
    try {
        // The -1 lets the library choose the mask, and false keeps level LOW even where a higher
        // one would fit the same version.
        const qrcodegen::QrCode code = qrcodegen::QrCode::encodeSegments(
            {qrcodegen::QrSegment::makeBytes(bytes)}, qrcodegen::QrCode::Ecc::LOW,
            qrcodegen::QrCode::MIN_VERSION, qrcodegen::QrCode::MAX_VERSION, -1, false);
        QrModules result;
        result.count = code.getSize();
        result.modules.reserve(size_t(result.count) * size_t(result.count));
        // Module (x, y) lands at y * count + x, the order PdfModuleGrid reads.
        for (int y = 0; y < result.count; ++y)
            for (int x = 0; x < result.count; ++x)
                result.modules.push_back(code.getModule(x, y));
        return result;
    } catch (const qrcodegen::data_too_long &) {
        return std::nullopt;
    }
}
