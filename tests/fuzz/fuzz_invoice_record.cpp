// The readers of a stored invoice record and of a client record, and their text forms. Input:
// the JSON text of one record (one that is not JSON is skipped: the list reader never hands
// such a record on).
#include "fuzz_support.h"
#include "model/amounts.h"
#include "model/client_record.h"
#include "model/date_text.h"
#include "model/invoice_record.h"
#include "model/invoice_status.h"

#include <QRegularExpression>

namespace {

// Passes one parsed value through the invoiceRecord accessors and the text formatters, and stops
// at the first result that breaks a stated property. The entry point checks the top-level members,
// then takes the record apart into request, submission and confirmation and checks each part's
// members. The submission travels with the articles because the amount shown for a tax group
// depends on both. Valid JSON of any type gets this far, so the accessors must also cope with an
// array or a scalar.
const QRegularExpression groupedDigits(QStringLiteral(R"(^-?\d{1,3}( \d{3})*$)"));
// The year may have any number of digits, and "Date inconnue" does not match, so checkDate accepts
// that text separately.
const QRegularExpression shownDate(QStringLiteral(R"(^\d{2}/\d{2}/\d+ \d{2}:\d{2}$)"));

void checkValue(const Json &value)
{
    require(!invoiceRecord::value(value).isEmpty(), "a plain value always shows something");
    // For example, -1234567 has to show in the grouped form -1 234 567; an ungrouped 1234 fails
    // the pattern.
    if (value.is_number())
        require(groupedDigits.match(*formatNumber(value)).hasMatch(),
                "an amount is digits grouped by three");
    else
        require(!formatNumber(value), "only a number is an amount");
}

void checkDate(const Json &value)
{
    const QString shown = formatDate(value);
    require(shown == QStringLiteral("Date inconnue") || shownDate.match(shown).hasMatch(),
            "a date shows as day/month/year hour:minute or as unknown");
    // The equality works both ways: a readable date must not show as unknown, and an unreadable
    // one must. Values that are not strings only get the check of the form above.
    if (value.is_string())
        require(readIsoDateTime(fromUtf8(value.get<std::string>())).has_value()
                    == (shown != QStringLiteral("Date inconnue")),
                "a date shows exactly when it reads");
}

void checkStatus(const Json &record)
{
    const QString status = invoiceRecord::status(record);
    require(!statusLabel(status, StatusLabels::history).isEmpty()
                && !statusLabel(status, StatusLabels::detail).isEmpty(),
            "every status has a label");
    require(statusColor(status).isValid(), "every status has a colour");
}

void checkArticles(const std::vector<Json> &articles, const Json &submission)
{
    for (const Json &article : articles) {
        require(article.is_object(), "an article is an object");
        for (const char *key : {"name", "code", "quantity", "taxGroup"})
            checkValue(jsonMember(article, key));
        checkValue(invoiceRecord::lineTotal(article));
    }
    const auto groups = invoiceRecord::groupTotals(articles);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        require(!groups[i].group.isEmpty(), "a tax group has a name");
        // Comparing with the earlier groups only is enough to meet each pair once: for groups A,
        // B, A the repeat is found at i = 2, j = 0.
        for (std::size_t j = 0; j < i; ++j)
            require(groups[j].group != groups[i].group, "each tax group comes once");
        require(groups[i].amount.is_number()
                    && invoiceRecord::groupAmountShown(groups[i], submission).is_number(),
                "a group's amount is a number");
    }
    // Having no total is a legal result, so only a total that is present is checked.
    if (const auto total = invoiceRecord::specificTaxTotal(articles))
        checkValue(*total);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The last argument turns exceptions off: text that is not JSON gives a discarded value,
    // tested next.
    const Json record = Json::parse(inputText(data, size), nullptr, false);
    if (record.is_discarded())
        return 0;

    for (const char *key : {"id", "type", "companyName", "ifu", "dgiUid"})
        checkValue(jsonMember(record, key));
    checkDate(jsonMember(record, "createdAt"));
    checkDate(jsonMember(record, "confirmedAt"));
    checkStatus(record);
    checkValue(invoiceRecord::totalToShow(record));

    const Json request = invoiceRecord::request(record);
    const Json submission = invoiceRecord::submission(record);
    const Json confirmation = invoiceRecord::confirmation(record);
    // This must hold even when the record lacks these parts or is not an object itself.
    require(request.is_object() && submission.is_object() && confirmation.is_object(),
            "the record's parts are objects");
    checkArticles(invoiceRecord::asMapList(jsonMember(request, "items")), submission);
    for (const Json &payment : invoiceRecord::asMapList(jsonMember(request, "payment")))
        checkValue(jsonMember(payment, "amount"));
    for (const char *key : {"codeMECeFDGI", "counters", "nim", "dateTime"})
        checkValue(jsonMember(confirmation, key));
    checkDate(jsonMember(confirmation, "dateTime"));
    if (const auto code = invoiceRecord::qrCode(record))
        require(!code->isEmpty(), "a QR code has a text");

    // The same text read as a client record.
    clientRecord::summary(record);
    // The summaries are dropped: the calls only have to return normally.
    clientRecord::summary(jsonMember(request, "client"));
    require(!formatJson(record).isEmpty(), "a record can be shown as JSON");
    return 0;
}
