#pragma once

#include <QListView>
#include <QPointer>
#include <QTimer>

class InvoiceListModel;

// The invoice history's scrolling column: the header, the cards and the footer of an
// InvoiceListModel. Cards are painted by a delegate, so thousands of invoices scroll and grow
// at once; the header, the "no invoice" card and the footer are widgets set with
// setRowWidget.
//
// Keyboard: the arrows move between cards and Enter opens the current one. Pulling the list
// down past its top with the wheel or the touch-pad asks for a refresh.
class InvoiceListView : public QListView
{
    Q_OBJECT

public:
    explicit InvoiceListView(QWidget *parent = nullptr);

    void setInvoiceModel(InvoiceListModel *model);
    InvoiceListModel *invoiceModel() const { return m_model; }
    // Shows `widget` on the fixed row `row` of the model (header, empty card or footer). Keyboard
    // focus on one of its controls scrolls the row into view.
    void setRowWidget(int row, QWidget *widget);
    // The rows' heights are read again (after the header changed size).
    void relayoutRows() { scheduleDelayedItemsLayout(); }

    // How far the list is pulled down past its top (0 when it is not), as a part of the pull
    // that asks for a refresh.
    qreal pullProgress() const;

signals:
    // A card was clicked or Enter was pressed on it; `invoice` is its place in the records.
    void invoiceActivated(int invoice);
    // The list was pulled down past its top far enough.
    void refreshRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void pull(int distance);
    void endPull();
    QModelIndex rowOf(const QWidget *widget) const;

    InvoiceListModel *m_model = nullptr;
    QList<QPointer<QWidget>> m_rowWidgets;
    int m_pulled = 0;
    int m_pullNeeded = 1;
    QTimer m_pullEnd;
};
