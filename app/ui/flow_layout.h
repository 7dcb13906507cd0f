#pragma once

#include <QLayout>
#include <QList>

// Lays its widgets out left to right at their preferred widths, starting a new line when the
// next one does not fit. With `spreadLine`, a line of several widgets has its first one at the
// left edge and its last one at the right edge.
class FlowLayout : public QLayout
{
public:
    FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void setSpreadLine(bool spread) { m_spreadLine = spread; }

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Places the items in `rect` (when `apply`) and gives the height used.
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    const int m_horizontalSpacing;
    const int m_verticalSpacing;
    bool m_spreadLine = false;
};
