#include "screens/invoice_history/invoice_list_view.h"

#include "screens/invoice_history/invoice_list_model.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QCache>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollBar>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace {

constexpr int marginX = 16;  // the column's margin on both sides
constexpr int cardGap = 10;  // between two cards
constexpr int paddingY = 14; // inside a card, above and below its lines
constexpr int lineGap = 3;   // between two lines of a card
constexpr int iconBox = 40;
constexpr int wheelPull = 240; // two notches of a mouse wheel
constexpr int touchPull = 110; // pixels of a touch-pad's pull

QRect cardRect(const QRect &row) { return row.adjusted(marginX, 0, -marginX, -cardGap); }

// Paints the cards; the other rows are covered by their widgets. A frame of the list draws a
// handful of cards: their outlines and status badges are drawn once into pixmaps, and each
// card's texts are laid out once for the width they are shown at.
class InvoiceCardDelegate : public QStyledItemDelegate
{
public:
    explicit InvoiceCardDelegate(QListView *view) : QStyledItemDelegate(view), m_view(view) {}

    // Forgets the texts laid out: the rows they belong to changed.
    void forgetTexts() { m_texts.clear(); }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Called for every row each time the rows are laid out: no model data() calls here.
        const auto *model = static_cast<const InvoiceListModel *>(index.model());
        const int row = index.row();
        if (model->kind(row) == InvoiceListModel::RowKind::card) {
            ensureMetrics(option.font);
            return QSize(1, model->hasUidLine(row) ? m_tallHeight : m_shortHeight);
        }
        const QWidget *widget = m_view->indexWidget(index);
        if (!widget)
            return QSize(1, 0);
        const int width = m_view->viewport()->width();
        return QSize(1,
                     widget->hasHeightForWidth() ? widget->heightForWidth(width)
                                                 : widget->sizeHint().height());
    }

    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &) const override
    {
        editor->setGeometry(option.rect);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const auto *model = static_cast<const InvoiceListModel *>(index.model());
        if (model->kind(index.row()) != InvoiceListModel::RowKind::card)
            return;
        ensureMetrics(option.font);
        const InvoiceCard &card = model->card(index.row());
        const qreal ratio = painter->device()->devicePixelRatioF();
        const QRect box = cardRect(option.rect);
        const bool hovered = option.state & QStyle::State_MouseOver;
        const bool current =
            (option.state & QStyle::State_HasFocus) || (option.state & QStyle::State_Selected);
        painter->drawPixmap(box.topLeft(), framePixmap(box.size(), hovered, current, ratio));

        const QRect badge(box.left() + 16, box.center().y() - iconBox / 2 + 1, iconBox, iconBox);
        painter->drawPixmap(badge.topLeft(), badgePixmap(card.icon, card.colour, ratio));

        const int left = badge.right() + 16;
        const int right = box.right() - 20;
        const CardTexts &texts = textsOf(index.row(), card, right - left);
        const ColorScheme &c = colorScheme();
        if (!card.amount.isEmpty()) {
            painter->setFont(m_amountFont);
            painter->setPen(c.onSurface);
            const QSizeF size = texts.amount.size();
            painter->drawStaticText(
                QPointF(right - size.width(), box.center().y() + 1 - size.height() / 2),
                texts.amount);
        }
        int y = box.top() + paddingY;
        const auto line = [&](const QFont &font, int height, const QColor &colour,
                              const QStaticText &text) {
            painter->setFont(font);
            painter->setPen(colour);
            painter->drawStaticText(QPointF(left, y + (height - text.size().height()) / 2), text);
            y += height + lineGap;
        };
        line(m_titleFont, m_titleHeight, c.onSurface, texts.title);
        line(m_lineFont, m_lineHeight, brand::grey, texts.subtitle);
        if (!card.uid.isEmpty())
            line(m_lineFont, m_lineHeight, brand::grey, texts.uid);
    }

private:
    struct CardTexts
    {
        int width = -1;
        QStaticText title, subtitle, uid, amount;
    };

    void ensureMetrics(const QFont &font) const
    {
        if (m_shortHeight > 0)
            return;
        m_titleFont = font;
        m_titleFont.setWeight(QFont::DemiBold);
        m_titleFont.setPointSizeF(font.pointSizeF() + 1);
        m_lineFont = font;
        m_lineFont.setPointSizeF(font.pointSizeF() - 0.5);
        m_amountFont = font;
        m_amountFont.setWeight(QFont::Bold);
        m_amountFont.setPointSizeF(font.pointSizeF() + 1);
        m_titleHeight = QFontMetrics(m_titleFont).height();
        m_lineHeight = QFontMetrics(m_lineFont).height();
        m_shortHeight = 2 * paddingY + m_titleHeight + lineGap + m_lineHeight + cardGap;
        m_tallHeight = m_shortHeight + lineGap + m_lineHeight;
    }

    // The card's texts laid out for `width` (from the badge to the card's right padding): the
    // amount at the right, the lines elided before it.
    const CardTexts &textsOf(int row, const InvoiceCard &card, int width) const
    {
        if (CardTexts *known = m_texts.object(row); known && known->width == width)
            return *known;
        auto *texts = new CardTexts;
        texts->width = width;
        const auto prepared = [](const QString &text, const QFont &font) {
            QStaticText laidOut(text);
            laidOut.setTextFormat(Qt::PlainText);
            laidOut.setPerformanceHint(QStaticText::AggressiveCaching);
            laidOut.prepare(QTransform(), font);
            return laidOut;
        };
        int room = width;
        if (!card.amount.isEmpty()) {
            texts->amount = prepared(card.amount, m_amountFont);
            room -= qCeil(texts->amount.size().width()) + 16;
        }
        room = std::max(0, room);
        const QFontMetrics titleMetrics(m_titleFont), lineMetrics(m_lineFont);
        texts->title =
            prepared(titleMetrics.elidedText(card.title, Qt::ElideRight, room), m_titleFont);
        texts->subtitle =
            prepared(lineMetrics.elidedText(card.subtitle, Qt::ElideRight, room), m_lineFont);
        if (!card.uid.isEmpty())
            texts->uid =
                prepared(lineMetrics.elidedText(card.uid, Qt::ElideRight, room), m_lineFont);
        m_texts.insert(row, texts);
        return *texts;
    }

    static QPixmap framePixmap(const QSize &size, bool hovered, bool current, qreal ratio)
    {
        const QString key = QStringLiteral("fiscadesk-invoice-frame/%1x%2/%3%4/%5")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(int(hovered))
                                .arg(int(current))
                                .arg(ratio);
        QPixmap pixmap;
        if (QPixmapCache::find(key, &pixmap))
            return pixmap;
        const ColorScheme &c = colorScheme();
        pixmap = QPixmap(size * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5),
                               12, 12);
        painter.fillPath(outline, hovered ? c.surfaceContainer : QColor(Qt::white));
        painter.setPen(QPen(current ? c.primary : c.outlineVariant, current ? 2 : 1));
        painter.drawPath(outline);
        painter.end();
        QPixmapCache::insert(key, pixmap);
        return pixmap;
    }

    // The status icon on a disc of its colour at low opacity.
    static QPixmap badgePixmap(IconName name, const QColor &colour, qreal ratio)
    {
        const QString key = QStringLiteral("fiscadesk-invoice-badge/%1/%2/%3")
                                .arg(int(name))
                                .arg(colour.rgba())
                                .arg(ratio);
        QPixmap pixmap;
        if (QPixmapCache::find(key, &pixmap))
            return pixmap;
        pixmap = QPixmap(QSize(iconBox, iconBox) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor wash = colour;
        wash.setAlpha(28);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawEllipse(QRectF(0, 0, iconBox, iconBox));
        painter.drawPixmap(QPointF(iconBox / 2 - 11, iconBox / 2 - 11),
                           makeIconPixmap(name, colour, 22, ratio));
        painter.end();
        QPixmapCache::insert(key, pixmap);
        return pixmap;
    }

    QListView *m_view;
    mutable QFont m_titleFont, m_lineFont, m_amountFont;
    mutable int m_titleHeight = 0, m_lineHeight = 0;
    mutable int m_shortHeight = 0, m_tallHeight = 0;
    // The texts of the cards drawn lately, by row.
    mutable QCache<int, CardTexts> m_texts{200};
};

} // namespace

InvoiceListView::InvoiceListView(QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("invoice-list"));
    setAccessibleName(QStringLiteral("Factures"));
    setItemDelegate(new InvoiceCardDelegate(this));
    setUpCardList(this);
    // An opaque list that paints its own background (paintEvent): a frame of the list repaints
    // nothing of the screen under it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::PointingHandCursor);

    m_pullEnd.setSingleShot(true);
    m_pullEnd.setInterval(700);
    connect(&m_pullEnd, &QTimer::timeout, this, &InvoiceListView::endPull);
}

void InvoiceListView::setInvoiceModel(InvoiceListModel *model)
{
    m_model = model;
    setModel(model);
    // Rows are only appended or all removed: the texts of the rows drawn stay theirs until
    // rows are removed.
    auto *delegate = static_cast<InvoiceCardDelegate *>(itemDelegate());
    connect(model, &QAbstractItemModel::rowsRemoved, this, [delegate] { delegate->forgetTexts(); });
    connect(model, &QAbstractItemModel::modelReset, this, [delegate] { delegate->forgetTexts(); });
}

void InvoiceListView::setRowWidget(int row, QWidget *widget)
{
    setIndexWidget(m_model->index(row), widget);
    m_rowWidgets.append(widget);
    for (QWidget *child : widget->findChildren<QWidget *>())
        if (child->focusPolicy() & Qt::TabFocus)
            child->installEventFilter(this);
}

QModelIndex InvoiceListView::rowOf(const QWidget *widget) const
{
    for (const QPointer<QWidget> &rowWidget : m_rowWidgets)
        if (rowWidget && rowWidget->isAncestorOf(widget))
            for (int row :
                 {InvoiceListModel::headerRow, InvoiceListModel::emptyRow, m_model->rowCount() - 1})
                if (indexWidget(m_model->index(row)) == rowWidget)
                    return m_model->index(row);
    return {};
}

bool InvoiceListView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        if (const QModelIndex row = rowOf(qobject_cast<QWidget *>(watched)); row.isValid())
            scrollTo(row);
    return QListView::eventFilter(watched, event);
}

QModelIndex InvoiceListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex next = QListView::moveCursor(action, modifiers);
    if (!m_model || m_model->cardCount() == 0 || m_model->invoiceAt(next.row()) >= 0)
        return next;
    // The header and the footer are no stops for the keyboard: the nearest card instead.
    return next.row() < InvoiceListModel::firstCardRow
        ? m_model->cardIndex(0)
        : m_model->cardIndex(m_model->cardCount() - 1);
}

void InvoiceListView::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const int invoice = m_model ? m_model->invoiceAt(currentIndex().row()) : -1;
    if (enter && invoice >= 0) {
        emit invoiceActivated(invoice);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void InvoiceListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !index.isValid() || !m_model)
        return;
    const int invoice = m_model->invoiceAt(index.row());
    if (invoice >= 0 && cardRect(visualRect(index)).contains(position))
        emit invoiceActivated(invoice);
}

void InvoiceListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // The header's chips may wrap onto another line, or back.
    scheduleDelayedItemsLayout();
}

void InvoiceListView::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    const bool touchPad = event->phase() != Qt::NoScrollPhase;
    const int distance = touchPad && !event->pixelDelta().isNull() ? event->pixelDelta().y()
                                                                   : event->angleDelta().y();
    if (event->phase() == Qt::ScrollBegin)
        endPull(); // each touch-pad gesture pulls from nothing
    if (event->phase() == Qt::ScrollEnd) {
        if (m_pulled >= touchPull)
            emit refreshRequested();
        endPull();
    } else if (event->phase() != Qt::ScrollMomentum && distance > 0
               && bar->value() == bar->minimum()) {
        m_pullNeeded = touchPad ? touchPull : wheelPull;
        pull(distance);
        if (!touchPad && m_pulled >= wheelPull) {
            endPull();
            emit refreshRequested();
        }
        event->accept();
        return;
    } else if (distance < 0 && m_pulled > 0) {
        endPull();
    }
    QListView::wheelEvent(event);
}

void InvoiceListView::pull(int distance)
{
    m_pulled += distance;
    m_pullEnd.start();
    viewport()->update();
}

void InvoiceListView::endPull()
{
    m_pullEnd.stop();
    if (m_pulled == 0)
        return;
    m_pulled = 0;
    viewport()->update();
}

qreal InvoiceListView::pullProgress() const
{
    return std::min(1.0, qreal(m_pulled) / m_pullNeeded);
}

void InvoiceListView::paintEvent(QPaintEvent *event)
{
    QPainter(viewport()).fillRect(event->rect(), colorScheme().surface);
    QListView::paintEvent(event);
    if (m_pulled <= 0)
        return;
    // The refresh indicator comes down with the pull: a white disc whose ring fills up until
    // the pull is far enough.
    const qreal progress = pullProgress();
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(viewport()->width() / 2.0 - 20, 8 + 40 * progress, 40, 40);
    painter.setPen(QPen(colorScheme().outlineVariant, 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(disc);
    painter.setPen(QPen(colorScheme().primary, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(disc.adjusted(8, 8, -8, -8), 90 * 16, -int(360 * 16 * progress));
}
