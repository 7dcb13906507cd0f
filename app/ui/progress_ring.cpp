/*
 * Draws an arc and turns it by a timer that runs only while the widget is shown, so a hidden ring
 * costs no repaints.
 */
#include "ui/progress_ring.h"

#include <QPainter>

ProgressRing::ProgressRing(QColor colour, int diameter, QWidget *parent)
    : QWidget(parent), m_colour(colour)
{
    setFixedSize(diameter, diameter);
    setAccessibleName(QStringLiteral("Chargement en cours"));
    setObjectName(QStringLiteral("progress-ring"));
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // 6 degrees every 16 ms make a full turn in 60 steps, about a second.
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(2.0, width() / 9.0);
    painter.setPen(QPen(m_colour, pen, Qt::SolidLine, Qt::RoundCap));
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    // Qt counts arcs in sixteenths of a degree, anticlockwise; the negative start makes the ring
    // turn clockwise.
    painter.drawArc(ring, -m_angle * 16, 270 * 16);
}

void ProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer.start();
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}
