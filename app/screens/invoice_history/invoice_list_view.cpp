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
#include <QScrollArea>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

constexpr int marginX = 16;  // the column's margin on both sides
constexpr int cardGap = 10;  // between two cards
constexpr int paddingY = 14; // inside a card, above and below its lines
constexpr int lineGap = 3;   // between two lines of a card
constexpr int iconBox = 40;
constexpr int cornerRadius = 12;
// A card's corner, as drawn from the outline's tiles: the rounded part and the pixel after it.
constexpr int cornerSize = cornerRadius + 1;
// How far into the card its outline reaches along a straight edge (a 2-pixel pen at most).
constexpr int edgeSize = 2;

QRect cardRect(const QRect &row) { return row.adjusted(marginX, 0, -marginX, -cardGap); }

// Paints the cards. A frame of the list draws a handful of cards: their outlines and status badges
// are drawn once into pixmaps, and each card's texts are laid out once for the width they are shown
// at.
class InvoiceCardDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Forgets the texts laid out: the rows they belong to changed.
    void forgetTexts() { m_texts.clear(); }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Called for every row each time the rows are laid out: no model data() calls here.
        const auto *model = static_cast<const InvoiceListModel *>(index.model());
        ensureMetrics(option.font);
        return QSize(1, model->hasUidLine(index.row()) ? m_tallHeight : m_shortHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const auto *model = static_cast<const InvoiceListModel *>(index.model());
        ensureMetrics(option.font);
        const InvoiceCard &card = model->card(index.row());
        const qreal ratio = painter->device()->devicePixelRatioF();
        const QRect box = cardRect(option.rect);
        const bool hovered = option.state & QStyle::State_MouseOver;
        const bool current =
            (option.state & QStyle::State_HasFocus) || (option.state & QStyle::State_Selected);
        drawFrame(painter, box, hovered, current, ratio);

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
        // Most lines fit: each is shaped once, and again only when it has to be shortened.
        const auto fitted = [&](const QString &text, const QFont &font) {
            QStaticText laidOut = prepared(text, font);
            if (laidOut.size().width() <= room)
                return laidOut;
            return prepared(QFontMetrics(font).elidedText(text, Qt::ElideRight, room), font);
        };
        texts->title = fitted(card.title, m_titleFont);
        texts->subtitle = fitted(card.subtitle, m_lineFont);
        if (!card.uid.isEmpty())
            texts->uid = fitted(card.uid, m_lineFont);
        m_texts.insert(row, texts);
        return *texts;
    }

    // Draws a card's rounded outline over its background. A card is mostly its plain background,
    // which is filled; only its corners and the edges' outer pixels come from a small drawing of
    // the outline, so that a frame blends a few thousand pixels instead of every card's whole area.
    static void drawFrame(QPainter *painter, const QRect &box, bool hovered, bool current,
                          qreal ratio)
    {
        const QPixmap tiles = frameTiles(hovered, current, ratio);
        const int c = cornerSize, e = edgeSize, w = box.width(), h = box.height();
        if (w < 2 * c + 1 || h < 2 * c + 1)
            return;
        const QColor fill = frameFill(hovered);
        painter->fillRect(QRect(box.left() + c, box.top() + e, w - 2 * c, h - 2 * e), fill);
        painter->fillRect(QRect(box.left() + e, box.top() + c, w - 2 * e, h - 2 * c), fill);
        const int s = 2 * c + 1; // the tiles' side, in device-independent pixels
        const auto piece = [&](const QRect &target, const QRect &source) {
            const QRectF scaled(source.x() * ratio, source.y() * ratio, source.width() * ratio,
                                source.height() * ratio);
            painter->drawPixmap(QRectF(target), tiles, scaled);
        };
        const int right = box.right() + 1 - c, bottom = box.bottom() + 1 - c;
        piece(QRect(box.left(), box.top(), c, c), QRect(0, 0, c, c));
        piece(QRect(right, box.top(), c, c), QRect(s - c, 0, c, c));
        piece(QRect(box.left(), bottom, c, c), QRect(0, s - c, c, c));
        piece(QRect(right, bottom, c, c), QRect(s - c, s - c, c, c));
        piece(QRect(box.left() + c, box.top(), w - 2 * c, e), QRect(c, 0, 1, e));
        piece(QRect(box.left() + c, box.bottom() + 1 - e, w - 2 * c, e), QRect(c, s - e, 1, e));
        piece(QRect(box.left(), box.top() + c, e, h - 2 * c), QRect(0, c, e, 1));
        piece(QRect(box.right() + 1 - e, box.top() + c, e, h - 2 * c), QRect(s - e, c, e, 1));
    }

    static QColor frameFill(bool hovered)
    {
        return hovered ? colorScheme().surfaceContainer : QColor(Qt::white);
    }

    // The outline of a card of the smallest size that has all its parts: the corners, then one
    // pixel of each edge between them.
    static QPixmap frameTiles(bool hovered, bool current, qreal ratio)
    {
        const QString key = QStringLiteral("fiscadesk-invoice-frame/%1%2/%3")
                                .arg(int(hovered))
                                .arg(int(current))
                                .arg(ratio);
        QPixmap pixmap;
        if (QPixmapCache::find(key, &pixmap))
            return pixmap;
        const ColorScheme &c = colorScheme();
        const QSize size(2 * cornerSize + 1, 2 * cornerSize + 1);
        pixmap = QPixmap(size * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5),
                               cornerRadius, cornerRadius);
        painter.fillPath(outline, frameFill(hovered));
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
    // The column around the list scrolls; the list itself is as tall as its cards.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(0);
    // An opaque list that paints its own background (paintEvent): a frame of the list repaints
    // nothing of the screen under it.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // As the list grows, only the cards that come into view are drawn.
    setAttribute(Qt::WA_StaticContents);
    viewport()->setAttribute(Qt::WA_StaticContents);
    setCursor(Qt::PointingHandCursor);
}

void InvoiceListView::setInvoiceModel(InvoiceListModel *model)
{
    m_model = model;
    setModel(model);
    // Rows are appended, all removed, or one card changes: the texts laid out for the rows drawn
    // stay theirs until rows are removed or a card changes.
    auto *delegate = static_cast<InvoiceCardDelegate *>(itemDelegate());
    const auto relayOut = [this, delegate] {
        delegate->forgetTexts();
        layOutRowsFrom(0);
    };
    connect(model, &QAbstractItemModel::rowsRemoved, this, relayOut);
    connect(model, &QAbstractItemModel::modelReset, this, relayOut);
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this, delegate](const QModelIndex &topLeft) {
                delegate->forgetTexts();
                // A card may have gained or lost its third line.
                layOutRowsFrom(topLeft.row());
            });
}

void InvoiceListView::layOutRowsFrom(int first)
{
    const int rows = m_model ? m_model->rowCount() : 0;
    first = std::clamp(first, 0, std::min(rows, laidOutRows()));
    const int changedFrom = m_rowTops[size_t(first)];
    const int formerBottom = contentHeight();
    m_rowTops.resize(size_t(first) + 1);
    m_rowTops.reserve(size_t(rows) + 1);
    if (first < rows) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        QAbstractItemDelegate *delegate = itemDelegate();
        for (int row = first; row < rows; ++row)
            m_rowTops.push_back(m_rowTops.back()
                                + delegate->sizeHint(option, m_model->index(row)).height());
    }
    updateGeometries();
    // Only the rows laid out again are drawn again (those appended, when a page comes).
    viewport()->update(QRect(0, changedFrom, viewport()->width(),
                             std::max(formerBottom, contentHeight()) - changedFrom));
}

std::pair<int, int> InvoiceListView::rowsMeeting(int top, int bottom) const
{
    const auto begin = m_rowTops.begin(), last = m_rowTops.end() - 1;
    // The first row whose bottom is below `top`, then the last whose top is above `bottom`.
    const int first = int(std::upper_bound(begin + 1, last + 1, top) - begin) - 1;
    const int end = int(std::upper_bound(begin, last, bottom) - begin) - 1;
    return {first, std::min(end, laidOutRows() - 1)};
}

void InvoiceListView::doItemsLayout()
{
    layOutRowsFrom(0);
    QAbstractItemView::doItemsLayout();
}

void InvoiceListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // Rows appended after those laid out are laid out alone; anywhere else, from there on.
    layOutRowsFrom(start);
    QAbstractItemView::rowsInserted(parent, start, end);
}

void InvoiceListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    if (m_hovered.isValid() && m_hovered.row() >= start && m_hovered.row() <= end)
        m_hovered = QPersistentModelIndex();
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

QRect InvoiceListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != m_model || index.row() >= laidOutRows())
        return {};
    const int top = m_rowTops[size_t(index.row())];
    return QRect(0, top, viewport()->width(), m_rowTops[size_t(index.row()) + 1] - top);
}

QModelIndex InvoiceListView::indexAt(const QPoint &point) const
{
    if (!m_model || point.y() < 0 || point.y() >= contentHeight() || point.x() < 0
        || point.x() >= viewport()->width())
        return {};
    return m_model->index(rowsMeeting(point.y(), point.y()).first);
}

QScrollArea *InvoiceListView::column() const
{
    for (QWidget *parent = parentWidget(); parent; parent = parent->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(parent))
            return area;
    return nullptr;
}

void InvoiceListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    Q_UNUSED(hint);
    QScrollArea *area = column();
    // Alone, the list shows all its cards: there is nothing to scroll.
    if (!area || !area->widget() || !index.isValid())
        return;
    const QRect card = cardRect(visualRect(index));
    const QPoint top = viewport()->mapTo(area->widget(), card.topLeft());
    area->ensureVisible(top.x(), top.y() + card.height() / 2, 0, card.height() / 2 + marginX);
}

void InvoiceListView::updateGeometries()
{
    QAbstractItemView::updateGeometries();
    // As tall as the cards laid out: the column shows them all, one under the other.
    if (contentHeight() != height())
        setFixedHeight(contentHeight());
}

QSize InvoiceListView::viewportSizeHint() const
{
    return QSize(viewport()->width(), contentHeight());
}

QModelIndex InvoiceListView::moveCursor(CursorAction action, Qt::KeyboardModifiers)
{
    const int rows = laidOutRows();
    if (!m_model || rows == 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return m_model->cardIndex(0);
    const int row = current.row();
    switch (action) {
    case MoveUp:
    case MovePrevious: return m_model->cardIndex(std::max(row - 1, 0));
    case MoveDown:
    case MoveNext: return m_model->cardIndex(std::min(row + 1, rows - 1));
    case MoveHome: return m_model->cardIndex(0);
    case MoveEnd: return m_model->cardIndex(rows - 1);
    case MovePageUp:
    case MovePageDown: {
        // A page is what the column shows, not the list's own height.
        QScrollArea *area = column();
        const int page = area ? area->viewport()->height() : viewport()->height();
        const int y =
            std::clamp(visualRect(current).center().y() + (action == MovePageDown ? page : -page),
                       0, contentHeight() - 1);
        return m_model->index(rowsMeeting(y, y).first);
    }
    case MoveLeft:
    case MoveRight: break;
    }
    return current;
}

void InvoiceListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    const QRect band = rect.normalized();
    const auto [first, last] = rowsMeeting(band.top(), band.bottom());
    if (!m_model || first > last) {
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    selectionModel()->select(QItemSelection(m_model->index(first), m_model->index(last)), command);
}

QRegion InvoiceListView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    for (const QItemSelectionRange &range : selection)
        if (range.isValid() && range.model() == m_model)
            region += visualRect(m_model->index(range.top()))
                          .united(visualRect(m_model->index(range.bottom())));
    return region;
}

bool InvoiceListView::viewportEvent(QEvent *event)
{
    // The card under the pointer, for the delegate's hover frame.
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove: {
        const QModelIndex under = indexAt(static_cast<QHoverEvent *>(event)->position().toPoint());
        if (under != m_hovered) {
            viewport()->update(visualRect(m_hovered));
            m_hovered = under;
            viewport()->update(visualRect(under));
        }
        break;
    }
    case QEvent::HoverLeave:
    case QEvent::Leave:
        viewport()->update(visualRect(m_hovered));
        m_hovered = QPersistentModelIndex();
        break;
    default: break;
    }
    return QListView::viewportEvent(event);
}

void InvoiceListView::resizeEvent(QResizeEvent *event)
{
    // The rows' heights do not depend on the width; the delegate lays the texts out again for
    // a new width when it draws them.
    QAbstractItemView::resizeEvent(event);
}

void InvoiceListView::focusInEvent(QFocusEvent *event)
{
    QListView::focusInEvent(event);
    // A click makes its own card current, where the pointer is.
    if (event->reason() != Qt::MouseFocusReason && currentIndex().isValid())
        scrollTo(currentIndex());
}

void InvoiceListView::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && currentIndex().isValid()) {
        emit invoiceActivated(currentIndex().row());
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
    if (event->button() == Qt::LeftButton && index.isValid()
        && cardRect(visualRect(index)).contains(position))
        emit invoiceActivated(index.row());
}

void InvoiceListView::wheelEvent(QWheelEvent *event)
{
    // The column scrolls, and its top is where a pull asks for a refresh.
    event->ignore();
}

void InvoiceListView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    const auto [first, last] = rowsMeeting(area.top(), area.bottom());
    if (!m_model) {
        painter.fillRect(area, colorScheme().surface);
        return;
    }
    // The list's background where no card lies: each pixel is written once, by the background
    // or by a card (whose corners lie on the background).
    QRegion background(area);
    for (int row = first; row <= last; ++row) {
        const QRect card = cardRect(visualRect(m_model->index(row)));
        background -= QRegion(card.adjusted(0, cornerSize, 0, -cornerSize))
                          .united(card.adjusted(cornerSize, 0, -cornerSize, 0));
    }
    for (const QRect &part : background)
        painter.fillRect(part, colorScheme().surface);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State base = option.state;
    const QModelIndex current = currentIndex();
    QItemSelectionModel *selection = selectionModel();
    QAbstractItemDelegate *delegate = itemDelegate();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = m_model->index(row);
        option.rect = visualRect(index);
        option.state = base;
        if (selection && selection->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index == current && hasFocus())
            option.state |= QStyle::State_HasFocus;
        if (index == m_hovered)
            option.state |= QStyle::State_MouseOver;
        delegate->paint(&painter, option, index);
    }
}
