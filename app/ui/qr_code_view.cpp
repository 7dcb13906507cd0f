#include "ui/qr_code_view.h"

#include <QPainter>
#include <qrcodegen.hpp>

QrCodeView::QrCodeView(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setObjectName(QStringLiteral("invoice-qr-code"));
    setAccessibleName(QStringLiteral("QR code de la facture"));
    setAccessibleDescription(text);
    setFixedSize(side, side);

    const QByteArray utf8 = text.toUtf8();
    const std::vector<std::uint8_t> bytes(utf8.begin(), utf8.end());
    try {
        const qrcodegen::QrCode code = qrcodegen::QrCode::encodeSegments(
            {qrcodegen::QrSegment::makeBytes(bytes)}, qrcodegen::QrCode::Ecc::LOW,
            qrcodegen::QrCode::MIN_VERSION, qrcodegen::QrCode::MAX_VERSION, -1, false);
        m_size = code.getSize();
        m_modules.reserve(size_t(m_size) * size_t(m_size));
        for (int y = 0; y < m_size; ++y)
            for (int x = 0; x < m_size; ++x)
                m_modules.push_back(code.getModule(x, y));
    } catch (const qrcodegen::data_too_long &) {
        // Nothing to draw: the square stays white.
    }
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_size == 0)
        return;
    // Every module ends on a whole device pixel, so that dark modules touch without seams.
    const qreal ratio = devicePixelRatioF();
    const qreal module = qreal(side - 2 * margin) / m_size;
    const auto edge = [&](int i) { return std::round((margin + i * module) * ratio) / ratio; };
    for (int y = 0; y < m_size; ++y) {
        for (int x = 0; x < m_size;) {
            if (!m_modules[size_t(y * m_size + x)]) {
                ++x;
                continue;
            }
            int end = x;
            while (end < m_size && m_modules[size_t(y * m_size + end)])
                ++end;
            painter.fillRect(QRectF(QPointF(edge(x), edge(y)), QPointF(edge(end), edge(y + 1))),
                             Qt::black);
            x = end;
        }
    }
}
