/*
 * Adds pull-to-refresh to a scroll area. wheelEvent turns upward scrolling at the top of the
 * content into a pull, which pull adds up and endPull resets, and it emits refreshRequested once
 * the pull is long enough. A mouse wheel fires on reaching its threshold, a touch-pad when its
 * gesture ends. The indicator keeps no state of its own: it asks the area for pullProgress each
 * time it paints.
 */
#include "ui/pull_refresh_area.h"

#include "ui/theme.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

constexpr int wheelPull = 240;      // two notches of a mouse wheel
constexpr int touchPull = 110;      // pixels of a touch-pad's pull
constexpr int indicatorHeight = 96; // the room the disc comes down in

// The refresh indicator, drawn over the top of the column's content.
class PullIndicator : public QWidget
{
public:
    explicit PullIndicator(const PullRefreshArea *area, QWidget *parent)
        : QWidget(parent), m_area(area)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const qreal progress = m_area->pullProgress();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // At full progress the disc reaches from 48 to 88, which fits within indicatorHeight.
        const QRectF disc(width() / 2.0 - 20, 8 + 40 * progress, 40, 40);
        painter.setPen(QPen(colorScheme().outlineVariant, 1));
        painter.setBrush(Qt::white);
        painter.drawEllipse(disc);
        painter.setPen(QPen(colorScheme().primary, 3, Qt::SolidLine, Qt::RoundCap));
        // Starts at the top and, being negative, grows clockwise to a full circle; angles are in
        // sixteenths of a degree.
        painter.drawArc(disc.adjusted(8, 8, -8, -8), 90 * 16, -int(360 * 16 * progress));
    }

private:
    const PullRefreshArea *m_area;
};

} // namespace

PullRefreshArea::PullRefreshArea(QWidget *parent)
    : QScrollArea(parent), m_indicator(new PullIndicator(this, this))
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(24);
    m_pullEnd.setSingleShot(true);
    // A mouse wheel sends no event when the user stops, so a pull left alone for 700 ms is
    // dropped.
    m_pullEnd.setInterval(700);
    connect(&m_pullEnd, &QTimer::timeout, this, &PullRefreshArea::endPull);
    // A control of the column that gets the keyboard focus comes into view, however it got it
    // (a click gives it only to what is under the pointer already).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && widget() && widget()->isAncestorOf(now)
            && QApplication::mouseButtons() == Qt::NoButton)
            ensureWidgetVisible(now);
    });
}

void PullRefreshArea::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    // An ordinary mouse wheel reports no scroll phase.
    const bool touchPad = event->phase() != Qt::NoScrollPhase;
    // Pixel distances are used where a touch-pad gives them; otherwise the angle, which is 120 for
    // a usual wheel notch.
    const int distance = touchPad && !event->pixelDelta().isNull() ? event->pixelDelta().y()
                                                                   : event->angleDelta().y();
    if (event->phase() == Qt::ScrollBegin)
        endPull(); // each touch-pad gesture pulls from nothing
    if (event->phase() == Qt::ScrollEnd) {
        // If the fingers rest longer than the timer allows, the pull is already back at 0 and
        // lifting them refreshes nothing.
        if (m_pulled >= touchPull)
            emit refreshRequested();
        endPull();
    } else if (event->phase() != Qt::ScrollMomentum && distance > 0
               && bar->value() == bar->minimum()) {
        // Set before pull, because the indicator's progress is measured against it. Momentum
        // events don't get here, so a fling that reaches the top doesn't start a refresh.
        m_pullNeeded = touchPad ? touchPull : wheelPull;
        pull(distance);
        // Two notches of 120 reach 240. The pull is reset before the signal, so the next notch
        // starts from nothing.
        if (!touchPad && m_pulled >= wheelPull) {
            endPull();
            emit refreshRequested();
        }
        // The event is used up here, so it neither scrolls this area nor goes on to a parent.
        event->accept();
        return;
    } else if (distance < 0 && m_pulled > 0) {
        // Scrolling back down gives up the pull, and the event then scrolls as usual.
        endPull();
    }
    QScrollArea::wheelEvent(event);
}

void PullRefreshArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // The indicator is a child of the area, not of the scrolled content, so it stays at the top
    // and follows only the viewport's size.
    m_indicator->setGeometry(viewport()->geometry().x(), viewport()->geometry().y(),
                             viewport()->width(), indicatorHeight);
}

void PullRefreshArea::pull(int distance)
{
    m_pulled += distance;
    // Restarts the countdown with each step, so only a pause ends the pull.
    m_pullEnd.start();
    m_indicator->raise();
    m_indicator->show();
    m_indicator->update();
}

void PullRefreshArea::endPull()
{
    m_pullEnd.stop();
    // With no pull under way, the indicator is hidden already.
    if (m_pulled == 0)
        return;
    m_pulled = 0;
    m_indicator->hide();
}

qreal PullRefreshArea::pullProgress() const
{
    // Capped at 1: 55 of 110 gives 0.5, and 130 of 110 still gives 1.
    return std::min(1.0, qreal(m_pulled) / m_pullNeeded);
}
