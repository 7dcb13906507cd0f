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
    setCursor(Qt::PointingHandCursor);
}

void InvoiceListView::setInvoiceModel(InvoiceListModel *model)
{
    m_model = model;
    setModel(model);
    // Rows are appended, all removed, or one card changes: the texts laid out for the rows drawn
    // stay theirs until rows are removed or a card changes.
    auto *delegate = static_cast<InvoiceCardDelegate *>(itemDelegate());
    const auto forget = [delegate] { delegate->forgetTexts(); };
    connect(model, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(model, &QAbstractItemModel::modelReset, this, forget);
    connect(model, &QAbstractItemModel::dataChanged, this, [this, delegate] {
        delegate->forgetTexts();
        // A card may have gained or lost its third line.
        scheduleDelayedItemsLayout();
    });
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
    QScrollArea *area = column();
    if (!area || !area->widget() || !index.isValid())
        return QListView::scrollTo(index, hint);
    const QRect card = cardRect(visualRect(index));
    const QPoint top = viewport()->mapTo(area->widget(), card.topLeft());
    area->ensureVisible(top.x(), top.y() + card.height() / 2, 0, card.height() / 2 + marginX);
}

void InvoiceListView::updateGeometries()
{
    QListView::updateGeometries();
    // As tall as the cards laid out: the column shows them all, one under the other.
    const int height = m_model && m_model->cardCount() > 0 ? contentsSize().height() : 0;
    if (height != this->height())
        setFixedHeight(height);
}

QModelIndex InvoiceListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    QScrollArea *area = column();
    const QModelIndex current = currentIndex();
    if ((action != MovePageUp && action != MovePageDown) || !area || !current.isValid() || !m_model)
        return QListView::moveCursor(action, modifiers);
    // A page is what the column shows, not the list's own height.
    const int step = area->viewport()->height() * (action == MovePageDown ? 1 : -1);
    const QPoint target(
        visualRect(current).center().x(),
        std::clamp(visualRect(current).center().y() + step, 0, std::max(0, height() - 1)));
    const QModelIndex next = indexAt(target);
    if (next.isValid())
        return next;
    return m_model->cardIndex(action == MovePageDown ? m_model->cardCount() - 1 : 0);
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
    QPainter(viewport()).fillRect(event->rect(), colorScheme().surface);
    QListView::paintEvent(event);
}
