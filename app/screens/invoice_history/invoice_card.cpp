/*
 * Reduces an invoice record to the ready-made texts, icon and colour of its card in the history.
 */
#include "screens/invoice_history/invoice_card.h"

#include "model/amounts.h"
#include "model/date_text.h"
#include "model/invoice_record.h"
#include "model/invoice_status.h"

InvoiceCard invoiceCard(const Json &record)
{
    const QString status = invoiceRecord::status(record);
    // A record without an id still gets a card, titled "Facture · #" when its type is missing too.
    const QString id = invoiceRecord::text(record, "id").value_or(QString());
    InvoiceCard card;
    card.identifier = QStringLiteral("invoice-") + id;
    card.title = invoiceRecord::text(record, "type").value_or(QStringLiteral("Facture"))
        + QStringLiteral(" \u00B7 #") + id;
    card.subtitle = formatDate(jsonMember(record, "createdAt")) + QStringLiteral(" \u00B7 ")
        + statusLabel(status, StatusLabels::history);
    const QString uid = invoiceRecord::text(record, "dgiUid").value_or(QString());
    // The prefix is added only to a real id, so that an empty uid can mean a card without that
    // line.
    if (!uid.isEmpty())
        card.uid = QStringLiteral("UID : ") + uid;
    card.amount = formatAmount(invoiceRecord::totalToShow(record)).value_or(QString());
    // Any status other than these two, an unknown one included, gets the receipt.
    card.icon = status == u"confirmed" ? IconName::verified
        : status == u"cancelled"       ? IconName::cancel
                                       : IconName::receipt;
    card.colour = statusColor(status);
    return card;
}
