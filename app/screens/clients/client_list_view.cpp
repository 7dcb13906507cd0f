/*
 * Paints each client as a card and turns clicks and keys on it into signals. The delegate and the
 * hit test take the place of the trailing icon from the same function, so the icon reacts where it
 * is drawn. The mode given at construction decides both which icon is shown and whether a row is
 * picked or asks for its menu.
 */
#include "screens/clients/client_list_view.h"

#include "screens/clients/client_list_model.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/widgets.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

constexpr int rowHeight = 76;
constexpr int cardMarginX = 16;
constexpr int cardMarginY = 4;
constexpr int avatarSize = 40;
constexpr int trailingSize = 40;

// A row of 400 by 76 at (0, 0) gives a card of 368 by 68 at (16, 4). The margins alone leave 8
// pixels between two cards.
QRect cardRect(const QRect &row)
{
    return row.adjusted(cardMarginX, cardMarginY, -cardMarginX, -cardMarginY);
}

// For that same row the square starts at (335, 18). The card's height is even, so center() rounds
// down; the added 1 makes up for it and leaves 14 pixels free both above and below.
QRect trailingRect(const QRect &row)
{
    const QRect card = cardRect(row);
    return QRect(card.right() - 8 - trailingSize, card.center().y() - trailingSize / 2 + 1,
                 trailingSize, trailingSize);
}

class ClientRowDelegate : public QStyledItemDelegate
{
public:
    ClientRowDelegate(bool selectionMode, QObject *parent)
        : QStyledItemDelegate(parent), m_selectionMode(selectionMode)
    {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(320, rowHeight);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const ColorScheme &c = colorScheme();
        const qreal ratio = painter->device()->devicePixelRatioF();
        // The ratio can change between two paints, for example when the window moves to another
        // screen.
        ensureIcons(ratio);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);

        const QRect card = cardRect(option.rect);
        const bool hovered = option.state & QStyle::State_MouseOver;
        const bool current =
            (option.state & QStyle::State_HasFocus) || (option.state & QStyle::State_Selected);
        QPainterPath outline;
        // The inset of half a pixel puts the centre of a one-pixel pen on the middle of the
        // pixels, which keeps the antialiased border sharp.
        outline.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter->fillPath(outline, hovered ? c.surfaceContainer : QColor(Qt::white));
        painter->setPen(QPen(current ? c.primary : c.outlineVariant, current ? 2 : 1));
        painter->drawPath(outline);

        const QRect avatar(card.left() + 16, card.center().y() - avatarSize / 2 + 1, avatarSize,
                           avatarSize);
        painter->setPen(Qt::NoPen);
        painter->setBrush(c.primaryContainer);
        painter->drawEllipse(avatar);
        // 11 is half of the 22-pixel size asked for in ensureIcons(); the two have to change
        // together, here and for the trailing icon.
        painter->drawPixmap(avatar.center() - QPoint(11, 11), m_avatar);

        const QRect trailing = trailingRect(option.rect);
        painter->drawPixmap(trailing.center() - QPoint(11, 11), m_trailing);

        const int textLeft = avatar.right() + 16;
        // In a row 400 wide the avatar ends at 71, so the text starts at 87 and is 240 wide,
        // stopping 8 pixels before the trailing square.
        const QRect text(textLeft, card.top() + 14, trailing.left() - 8 - textLeft,
                         card.height() - 28);
        // Both text sizes derive from the view's font: 10 points give 11 for the name and 9.5 for
        // the summary. The font has to be sized in points, as pointSizeF() is -1 for one sized in
        // pixels.
        QFont nameFont = option.font;
        nameFont.setWeight(QFont::DemiBold);
        nameFont.setPointSizeF(option.font.pointSizeF() + 1);
        const QFontMetrics nameMetrics(nameFont);
        painter->setFont(nameFont);
        painter->setPen(c.onSurface);
        painter->drawText(QRect(text.left(), text.top(), text.width(), nameMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                 Qt::ElideRight, text.width()));

        QFont summaryFont = option.font;
        summaryFont.setPointSizeF(option.font.pointSizeF() - 0.5);
        const QFontMetrics summaryMetrics(summaryFont);
        painter->setFont(summaryFont);
        painter->setPen(c.onSurfaceVariant);
        // Placed from the bottom of the text area, while the name is placed from its top, so the
        // two lines stay apart without knowing each other's height.
        painter->drawText(
            QRect(text.left(), text.bottom() - summaryMetrics.height(), text.width(),
                  summaryMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            summaryMetrics.elidedText(index.data(ClientListModel::SummaryRole).toString(),
                                      Qt::ElideRight, text.width()));
        painter->restore();
    }

private:
    // Renders the icons on the first paint and again only when the pixel ratio differs, not for
    // each row. The cache is mutable because paint() is const.
    void ensureIcons(qreal ratio) const
    {
        if (!m_avatar.isNull() && qFuzzyCompare(m_ratio, ratio))
            return;
        m_ratio = ratio;
        m_avatar = makeIconPixmap(IconName::person, colorScheme().primary, 22, ratio);
        m_trailing =
            makeIconPixmap(m_selectionMode ? IconName::chevronRight : IconName::moreVertical,
                           colorScheme().onSurfaceVariant, 22, ratio);
    }

    const bool m_selectionMode;
    mutable qreal m_ratio = 0;
    mutable QPixmap m_avatar;
    mutable QPixmap m_trailing;
};

} // namespace

ClientListView::ClientListView(bool selectionMode, QWidget *parent)
    : QListView(parent), m_selectionMode(selectionMode)
{
    setObjectName(QStringLiteral("client-list"));
    setAccessibleName(QStringLiteral("Clients"));
    setItemDelegate(new ClientRowDelegate(selectionMode, this));
    // Holds because sizeHint() ignores the row; the view can then measure one row instead of all
    // of them.
    setUniformItemSizes(true);
    setUpCardList(this);
    setCursor(selectionMode ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// The margins lie outside the viewport, so this room stays free at every scroll position, not just
// at the end of the list.
void ClientListView::setBottomClearance(int pixels) { setViewportMargins(0, 8, 0, pixels); }

QRect ClientListView::menuButtonRect(const QModelIndex &index) const
{
    return trailingRect(visualRect(index));
}

// In the picker the menu keys are swallowed without effect, since its rows have no menu. Without a
// current row, these keys go to the base class like the others.
void ClientListView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex index = currentIndex();
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool menuKey = event->key() == Qt::Key_Menu
        || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (index.isValid() && (enter || menuKey)) {
        if (m_selectionMode && enter)
            emit rowPicked(index);
        else if (!m_selectionMode)
            requestMenu(index);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ClientListView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !index.isValid())
        return;
    // In the picker the whole row reacts; in the directory a click beside the button only does
    // what the base class makes of it.
    if (m_selectionMode)
        emit rowPicked(index);
    else if (menuButtonRect(index).contains(event->position().toPoint()))
        requestMenu(index);
}

// Shared by mouse and keyboard, so the menu opens under the button either way. The rectangle is in
// viewport coordinates and has to be mapped from the viewport: the view's own origin differs by
// the margins.
void ClientListView::requestMenu(const QModelIndex &index)
{
    const QRect button = menuButtonRect(index);
    emit menuRequested(index, viewport()->mapToGlobal(button.bottomLeft()));
}
