#pragma once

#include "model/json.h"
#include "screens/invoice_detail/invoice_detail_screen_state.h"
#include "ui/screen.h"

#include <QList>
#include <utility>
#include <vector>

class ActionButton;
class FlowLayout;
class QLabel;
class QScrollArea;
class QTableWidget;

// One stored invoice in full, as a reader checks a certified invoice: the heading, the seller
// and the buyer, the invoice's identity and state, the articles, the breakdown by tax group
// with the authority's figures, the payments, the total, and the security elements of the
// authority's confirmation with its QR code. Opened from a card of the history with that
// card's record and what the session needs to act on it: an invoice that waits at the
// authority can be confirmed or cancelled here, a doubtful outcome asked again, and a confirmed
// sale credited; the detail then shows the record that the server answered.
class InvoiceDetailScreen : public Screen
{
    Q_OBJECT

public:
    // `user` is the session's user record; `apiBaseUrl` and `token` reach the server.
    InvoiceDetailScreen(Json invoice, Json user, const QString &apiBaseUrl, const QString &token,
                        QWidget *parent = nullptr);

    InvoiceDetailScreenState *state() const { return m_state; }
    // The record shown.
    const Json &invoice() const;

protected:
    void closeScreen() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The whole page, drawn from the record shown.
    QWidget *buildPage();
    QWidget *invoiceHeading(const QString &status);
    QWidget *buildActions();
    QWidget *buildParties(const Json &buyer);
    QWidget *section(const QString &title, const QList<QWidget *> &rows, const QString &objectName);
    QWidget *infoRow(const QString &label, const QString &value);
    QWidget *buildItems(const std::vector<Json> &articles);
    QWidget *buildTaxBreakdown(const std::vector<Json> &articles);
    QWidget *buildPayments(const std::vector<Json> &payments);
    QWidget *buildTotal();
    QWidget *buildSecurity();
    void redraw();
    void redrawActions();
    void openCreditNote();
    void printInvoice();
    // Asks where to save the printout, proposing "facture_<id>.pdf", then writes it there.
    void savePdf();
    void writePdf(const QString &path);
    // Sizes the blocks whose widths follow the window's width; run whenever the page's visible
    // width changes.
    void applyWidths();

    InvoiceDetailScreenState *m_state;
    int m_shownRevision = -1;
    Json m_request;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QList<QWidget *> m_headingColumns;
    QList<QWidget *> m_partyCards;
    QTableWidget *m_items = nullptr;
    int m_itemsNaturalWidth = 0;
    QLabel *m_actionError = nullptr;
    QList<std::pair<InvoiceDetailScreenState::Action, ActionButton *>> m_actionButtons;
    ActionButton *m_creditNote = nullptr;
};
