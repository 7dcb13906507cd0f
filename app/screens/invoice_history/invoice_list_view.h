#pragma once

#include <QListView>

class InvoiceListModel;
class QScrollArea;

// The cards of the invoice history (an InvoiceListModel), painted by a delegate, so that
// thousands of invoices grow at once. The list does not scroll by itself: it is as tall as its
// cards and lies in the history's scrolling column, which it scrolls to keep the current card in
// view.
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
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

signals:
    // A card was clicked or Enter was pressed on it; `invoice` is its place in the records.
    void invoiceActivated(int invoice);

protected:
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The scrolling column that the list lies in, if any.
    QScrollArea *column() const;

    InvoiceListModel *m_model = nullptr;
};
