/*
 * Wraps items into lines, much as text is wrapped. One routine, arrange, does both the measuring
 * and the placing: heightForWidth runs it as a trial, and setGeometry runs it to move the items.
 * Sharing it keeps the height promised to the parent layout in step with the lines drawn. Empty
 * items, such as hidden widgets, take no room and no spacing.
 */
#include "ui/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent)
    : QLayout(parent), m_horizontalSpacing(horizontalSpacing), m_verticalSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, so it deletes them here; takeAt returns null once the list is empty,
// which ends the loop. Deleting a widget's item leaves the widget itself alone.
FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

// Ownership of the item passes to the caller. Null for an index out of range is what Qt's usual
// loops over a layout rely on to stop.
QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

// Only the width matters for the trial, so the rectangle's height can be 0.
int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::sizeHint() const
{
    // One line of every item.
    int width = 0, height = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += (width > 0 ? m_horizontalSpacing : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(),
                 height + margins.top() + margins.bottom());
}

// The narrowest useful layout has one item per line, so the widest minimum sets the width. The
// height covers just the tallest item; the room for further lines is asked for through
// heightForWidth.
QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    struct Line
    {
        QList<QLayoutItem *> items;
        int width = 0;
        int height = 0;
    };
    // Starts with one empty line, so that lines.last() is valid from the first item on.
    QList<Line> lines(1);
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        Line *line = &lines.last();
        // The first item of a line is accepted even when it is wider than the area, so wrapping
        // leaves no empty line behind. With a width of 100, a spacing of 8 and items of 40, 40 and
        // 30, the first two take 88; the third would need 126 and starts a new line.
        if (!line->items.isEmpty()
            && line->width + m_horizontalSpacing + hint.width() > area.width()) {
            lines.append(Line());
            line = &lines.last();
        }
        line->width += (line->items.isEmpty() ? 0 : m_horizontalSpacing) + hint.width();
        line->height = std::max(line->height,
                                item->hasHeightForWidth() ? item->heightForWidth(hint.width())
                                                          : hint.height());
        line->items.append(item);
    }

    int y = area.top();
    for (const Line &line : lines) {
        if (line.items.isEmpty())
            continue;
        const qsizetype count = line.items.size();
        // The spare width is shared among the gaps: three items that leave 20 pixels free get 10
        // more in each of their two gaps. A lone item stays at the left, and the divisor below is
        // kept at 1 for it.
        const int extra = m_spreadLine && count > 1 ? std::max(0, area.width() - line.width) : 0;
        int x = area.left();
        for (qsizetype i = 0; i < count; ++i) {
            QLayoutItem *item = line.items[i];
            // An item wider than the area is narrowed to it, and its height is then asked for at
            // that narrower width.
            const int width = std::min(item->sizeHint().width(), area.width());
            const int height =
                item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
            if (apply)
                item->setGeometry(QRect(x, y, width, height));
            x += width + m_horizontalSpacing + int(extra / (count - 1 > 0 ? count - 1 : 1));
        }
        y += line.height + m_verticalSpacing;
    }
    const QMargins margins = contentsMargins();
    // The loop adds a spacing after each line, so the last one is taken off again. Without lines,
    // y has not moved and the margins alone remain.
    return y - area.top() - (y > area.top() ? m_verticalSpacing : 0) + margins.top()
        + margins.bottom();
}
