#pragma once

#include "model/invoice_item_state.h"
#include "model/json.h"
#include "model/payment_item_state.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

// The invoice being entered on the invoice form, without any screen: the invoice-level texts,
// the article and payment rows, and the running total, with the operations that change them and
// the maps that are sent. The form's state owns one and redraws after each change.
//
// Rows keep their address for their whole life (adding or removing another row moves none), so
// a row's inputs may stay bound to it.
class InvoiceDraft
{
public:
    // The add button offers no article beyond this many; `addItem` itself checks nothing.
    static constexpr int maxItemCount = 20;

    // The draft as the form opens: the seller's IFU from the user record's "company" → "ifu" and
    // the operator from its "fullName" (each turned into text, "" when absent), one new article
    // row, one new payment row, and a total of 0.
    explicit InvoiceDraft(const Json &user = Json::object());
    InvoiceDraft(const InvoiceDraft &) = delete;
    InvoiceDraft &operator=(const InvoiceDraft &) = delete;

    // Invoice-level texts, bound to their inputs as typed.
    QString sellerIfu;
    QString aibGroup;  // "", "A" or "B" (see aibChoices())
    QString reference; // credit notes only: the code of the corrected invoice
    QString operatorName;
    QString clientIfu;
    QString clientName;
    QString clientContact;
    QString clientAddress;

    int itemCount() const { return static_cast<int>(m_items.size()); }
    InvoiceItemState &item(int index) { return *m_items.at(static_cast<size_t>(index)); }
    const InvoiceItemState &item(int index) const
    {
        return *m_items.at(static_cast<size_t>(index));
    }
    int paymentCount() const { return static_cast<int>(m_payments.size()); }
    PaymentItemState &payment(int index) { return *m_payments.at(static_cast<size_t>(index)); }
    const PaymentItemState &payment(int index) const
    {
        return *m_payments.at(static_cast<size_t>(index));
    }

    // Whether the add button may offer another article (fewer than maxItemCount rows).
    bool canAddItem() const { return itemCount() < maxItemCount; }
    // A row may be removed while its list holds at least two.
    bool canRemoveItem() const { return itemCount() > 1; }
    bool canRemovePayment() const { return paymentCount() > 1; }

    // Appends a new row. The total is unchanged: a new article has no price.
    void addItem();
    void addPayment();

    // Disposes of the row at `index` and removes it, then (articles only) recomputes the total.
    // Does nothing and returns false when the list holds a single row or the index is outside it.
    bool removeItem(int index);
    bool removePayment(int index);

    // Recomputes the running total from the article rows and returns it (see running_total.h).
    qint64 calculateTotal();
    qint64 localTotal() const { return m_localTotal; }

    // Every article row's map, in order. Throws ConversionError on the first row that does not
    // convert.
    Json itemMaps() const;

    // The maps of the complete payment rows (kind and amount both filled in, trimmed), in order;
    // the other rows are left out. May be an empty list. Throws ConversionError when a kept
    // row's amount does not read.
    Json paymentPayload() const;

    // The buyer: "ifu", "name", "contact", "address" from the client texts trimmed, without the
    // empty ones; nothing when all four are empty.
    std::optional<Json> clientPayload() const;

    // The AIB group to send: `aibGroup`, or nothing when it is "".
    std::optional<QString> aib() const;

    // Replaces the four buyer texts with a saved client's "ifu", "name", "contact" and
    // "address", each turned into text, "" when the record lacks it.
    void fillClient(const Json &clientRecord);

    // Starts a credit note of `invoice`, a confirmed sale as the server stores it: the reference
    // becomes its MECeF/DGI code, and the seller's IFU, the AIB group, the buyer and the articles
    // (each member written as text) are copied from it. The operator and the payments are left
    // as they are. An invoice without articles keeps the rows already there.
    void fillCreditNoteOf(const Json &invoice);

    // Releases every text and every row; called when the form closes.
    void dispose();

private:
    std::vector<std::unique_ptr<InvoiceItemState>> m_items;
    std::vector<std::unique_ptr<PaymentItemState>> m_payments;
    qint64 m_localTotal = 0;
};
