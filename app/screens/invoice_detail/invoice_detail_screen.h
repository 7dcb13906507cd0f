#pragma once

#include "model/json.h"
#include "ui/screen.h"

#include <QList>
#include <vector>

class FlowLayout;
class QLabel;
class QScrollArea;
class QTableWidget;

// One stored invoice in full, as a reader checks a certified invoice: the heading, the seller
// and the buyer, the invoice's identity and state, the articles, the breakdown by tax group
// with the authority's figures, the payments, the total, and the security elements of the
// authority's confirmation with its QR code. Opened from a card of the history with that
// card's record, which it only reads.
class InvoiceDetailScreen : public Screen
{
    Q_OBJECT

public:
    explicit InvoiceDetailScreen(Json invoice, QWidget *parent = nullptr);

    const Json &invoice() const { return m_invoice; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *invoiceHeading(const QString &status);
    QWidget *buildParties(const Json &buyer);
    QWidget *section(const QString &title, const QList<QWidget *> &rows, const QString &objectName);
    QWidget *infoRow(const QString &label, const QString &value);
    QWidget *buildItems(const std::vector<Json> &articles);
    QWidget *buildTaxBreakdown(const std::vector<Json> &articles);
    QWidget *buildPayments(const std::vector<Json> &payments);
    QWidget *buildTotal();
    QWidget *buildSecurity();
    void printInvoice();
    // Asks where to save the printout, proposing "facture_<id>.pdf", then writes it there.
    void savePdf();
    void writePdf(const QString &path);
    // Sizes the blocks whose widths follow the window's width; run whenever the page's visible
    // width changes.
    void applyWidths();

    const Json m_invoice;
    const Json m_request;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QList<QWidget *> m_headingColumns;
    QList<QWidget *> m_partyCards;
    QTableWidget *m_items = nullptr;
    int m_itemsNaturalWidth = 0;
};
