/*
 * Holds the invoice while it is edited and turns it into the maps to send. The form or a stored
 * sale fills the texts and rows, calculateTotal() folds the article rows into the cached total,
 * and the payload methods convert the rows on demand without changing the draft. Since the inputs
 * write straight into the rows, the total is stale after an edit until calculateTotal() runs
 * again.
 */
#include "model/invoice_draft.h"

#include "model/invoice_record.h"
#include "model/running_total.h"

namespace {

// Shared by both row lists, and keeps at least one row in each. The row is disposed of before the
// erase because erasing destroys it; references to that row dangle afterwards, while the other
// rows stay where they are.
template<typename Row>
bool removeRow(std::vector<std::unique_ptr<Row>> &rows, int index)
{
    if (rows.size() < 2 || index < 0 || static_cast<size_t>(index) >= rows.size())
        return false;
    rows[static_cast<size_t>(index)]->dispose();
    rows.erase(rows.begin() + index);
    return true;
}

} // namespace

InvoiceDraft::InvoiceDraft(const Json &user)
    : sellerIfu(jsonMemberText(jsonMember(user, "company"), "ifu")),
      operatorName(jsonMemberText(user, "fullName"))
{
    addItem();
    addPayment();
    calculateTotal();
}

void InvoiceDraft::addItem() { m_items.push_back(std::make_unique<InvoiceItemState>()); }

void InvoiceDraft::addPayment() { m_payments.push_back(std::make_unique<PaymentItemState>()); }

bool InvoiceDraft::removeItem(int index)
{
    if (!removeRow(m_items, index))
        return false;
    calculateTotal();
    return true;
}

bool InvoiceDraft::removePayment(int index) { return removeRow(m_payments, index); }

void InvoiceDraft::fillCreditNoteOf(const Json &invoice)
{
    using namespace invoiceRecord;
    const auto textOf = [](const Json &object, const char *key) {
        return invoiceRecord::text(object, key).value_or(QString());
    };
    const Json sent = request(invoice);
    reference = textOf(confirmation(invoice), "codeMECeFDGI");
    sellerIfu = textOf(invoice, "ifu");
    aibGroup = textOf(sent, "aib");
    fillClient(asMap(jsonMember(sent, "client")));

    // By this point the reference, seller, AIB group and buyer have already been replaced; without
    // articles only the rows and the total stay as they were.
    const std::vector<Json> articles = asMapList(jsonMember(sent, "items"));
    if (articles.empty())
        return;
    for (const auto &item : m_items)
        item->dispose();
    m_items.clear();
    for (const Json &article : articles) {
        auto item = std::make_unique<InvoiceItemState>();
        item->name = textOf(article, "name");
        item->price = textOf(article, "price");
        item->quantity = textOf(article, "quantity");
        // A new row starts with group "A", which is kept when the article has none. The other
        // texts are overwritten even when the member is missing, so the default quantity "1"
        // becomes empty rather than standing in for the sale's real one.
        if (const std::optional<QString> group = text(article, "taxGroup"))
            item->taxGroup = *group;
        item->taxSpecific = textOf(article, "taxSpecific");
        item->code = textOf(article, "code");
        m_items.push_back(std::move(item));
    }
    calculateTotal();
}

qint64 InvoiceDraft::calculateTotal()
{
    qint64 total = 0;
    for (const auto &item : m_items)
        total = addLine(total, *item);
    m_localTotal = total;
    return total;
}

// When a row throws, the partial list is discarded and the draft is unchanged, so the user can
// correct the row and try again.
Json InvoiceDraft::itemMaps() const
{
    Json maps = Json::array();
    for (const auto &item : m_items)
        maps.push_back(item->toMap());
    return maps;
}

Json InvoiceDraft::paymentPayload() const
{
    Json maps = Json::array();
    // Completeness is tested before converting, so a half-filled row is skipped instead of raising
    // an error.
    for (const auto &payment : m_payments)
        if (payment->isComplete())
            maps.push_back(payment->toMap());
    return maps;
}

std::optional<Json> InvoiceDraft::clientPayload() const
{
    Json client = Json::object();
    // A text made only of spaces counts as empty, so its key is left out.
    const auto put = [&client](const char *key, const QString &text) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            client[key] = toUtf8(trimmed);
    };
    put("ifu", clientIfu);
    put("name", clientName);
    put("contact", clientContact);
    put("address", clientAddress);
    if (client.empty())
        return std::nullopt;
    return client;
}

std::optional<QString> InvoiceDraft::aib() const
{
    if (aibGroup.isEmpty())
        return std::nullopt;
    return aibGroup;
}

// All four texts are assigned even when the record lacks them, so nothing of the previous buyer
// remains mixed with the new one.
void InvoiceDraft::fillClient(const Json &clientRecord)
{
    clientIfu = jsonMemberText(clientRecord, "ifu");
    clientName = jsonMemberText(clientRecord, "name");
    clientContact = jsonMemberText(clientRecord, "contact");
    clientAddress = jsonMemberText(clientRecord, "address");
}

// Both lists end up empty, below the one-row minimum that removal keeps, so item() and payment()
// throw for any index until rows are added.
void InvoiceDraft::dispose()
{
    for (QString *text : {&sellerIfu, &aibGroup, &reference, &operatorName, &clientIfu, &clientName,
                          &clientContact, &clientAddress})
        *text = QString();
    for (const auto &item : m_items)
        item->dispose();
    for (const auto &payment : m_payments)
        payment->dispose();
    m_items.clear();
    m_payments.clear();
}
