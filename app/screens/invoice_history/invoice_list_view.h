#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <vector>

class InvoiceListModel;
class QScrollArea;

// The cards of the invoice history (an InvoiceListModel), painted by a delegate, so that
// thousands of invoices grow at once. The list does not scroll by itself: it is as tall as its
// cards and lies in the history's scrolling column, which it scrolls to keep the current card in
// view.
//
// The list lays its rows out itself, one under the other, keeping the top of each: a page
// appended costs the rows of that page, not those of the whole list (a plain list view lays out
// every row again on each insertion), and finding the row under a point is a binary search.
// It stays a list view, so that assistive technologies see a list of items.
//
// Keyboard: the arrows, Page Up, Page Down, Home and End move between cards and Enter opens the
// current one.
class InvoiceListView : public QListView
{
    Q_OBJECT

public:
    explicit InvoiceListView(QWidget *parent = nullptr);

    void setInvoiceModel(InvoiceListModel *model);
    InvoiceListModel *invoiceModel() const { return m_model; }

    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &point) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;

signals:
    // A card was clicked or Enter was pressed on it; `invoice` is its place in the records.
    void invoiceActivated(int invoice);

protected:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void updateGeometries() override;
    QSize viewportSizeHint() const override;
    int horizontalOffset() const override { return 0; }
    int verticalOffset() const override { return 0; }
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The scrolling column that the list lies in, if any.
    QScrollArea *column() const;
    // Lays out the rows from `first` on, those before it staying where they are.
    void layOutRowsFrom(int first);
    int laidOutRows() const { return int(m_rowTops.size()) - 1; }
    int contentHeight() const { return m_rowTops.back(); }
    // The rows laid out that meet the band [top, bottom] of the list, as [first, last]; empty
    // (first > last) when none does.
    std::pair<int, int> rowsMeeting(int top, int bottom) const;

    InvoiceListModel *m_model = nullptr;
    // The top of each row laid out, then the bottom of the last one.
    std::vector<int> m_rowTops{0};
    // The card under the pointer, drawn as hovered.
    QPersistentModelIndex m_hovered;
};
