#include "ui/qr_code_view.h"

#include <QPainter>
#include <cmath>

QrCodeView::QrCodeView(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setObjectName(QStringLiteral("invoice-qr-code"));
    setAccessibleName(QStringLiteral("QR code de la facture"));
    setAccessibleDescription(text);
    setFixedSize(side, side);

    // A text too long for any version leaves the square white.
    m_code = encodeQrModules(text).value_or(QrModules());
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_code.count == 0)
        return;
    // Every module ends on a whole device pixel, so that dark modules touch without seams.
    const qreal ratio = devicePixelRatioF();
    const qreal module = qreal(side - 2 * margin) / m_code.count;
    const auto edge = [&](int i) { return std::round((margin + i * module) * ratio) / ratio; };
    for (int y = 0; y < m_code.count; ++y) {
        for (int x = 0; x < m_code.count;) {
            if (!m_code.modules[size_t(y * m_code.count + x)]) {
                ++x;
                continue;
            }
            int end = x;
            while (end < m_code.count && m_code.modules[size_t(y * m_code.count + end)])
                ++end;
            painter.fillRect(QRectF(QPointF(edge(x), edge(y)), QPointF(edge(end), edge(y + 1))),
                             Qt::black);
            x = end;
        }
    }
}
