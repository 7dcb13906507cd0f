// The number readers of the invoice form, and the rows that use them. Input: the lines of one
// article row (name, price, quantity, tax group, specific tax, code), then a payment kind.
#include "fuzz_support.h"
#include "model/conversion_error.h"
#include "model/invoice_item_state.h"
#include "model/number_reading.h"
#include "model/payment_item_state.h"
#include "model/running_total.h"
#include "services/field_rules.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace {

// Checks the text-to-number readers against regular expressions and round trips, then the rows
// built on them. Each input line goes through checkReaders on its own; the same lines then fill
// one article and one payment, which share the second line as price and amount. A ConversionError
// is a legal outcome for an article, but not for a complete payment that its rule lets through.
const QRegularExpression integerForm(QStringLiteral(R"(^[+-]?[0-9]+$)"));
// "5.", ".5" and "1e5" match; a lone "." does not.
const QRegularExpression
    realForm(QStringLiteral(R"(^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$)"));

qsizetype digitCount(const QString &text)
{
    return std::count_if(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

void checkReaders(const QString &text)
{
    const QString trimmed = text.trimmed();
    const auto integer = readInteger(text);
    // On booleans, <= means "implies": it fails only when a number was read from text outside the
    // form. Text in the form may still be refused, for instance when it is too long.
    require(integer.has_value() <= integerForm.match(trimmed).hasMatch(),
            "an integer reads only from the integer form");
    // A signed 64-bit integer holds any 18-digit number; its maximum has 19 digits.
    if (integerForm.match(trimmed).hasMatch() && digitCount(trimmed) <= 18)
        require(integer.has_value(), "every integer form of 18 digits or fewer reads");
    // Values are compared, not texts: "+007" reads as 7, which writes back as "7".
    if (integer)
        require(readInteger(QString::number(*integer)) == integer,
                "an integer read writes back to itself");

    const auto real = readReal(text);
    require(real.has_value() <= realForm.match(trimmed).hasMatch(),
            "a real reads only from the real form");
    if (real)
        require(std::isfinite(*real), "a real read is finite");
    // Integers of 15 digits are below 2^53, so a double holds them exactly and == is sound.
    if (integer && digitCount(trimmed) <= 15)
        require(real && *real == double(*integer), "an integer of 15 digits reads as a real");

    QString withoutCommas = text;
    withoutCommas.remove(u',');
    require(readGroupedInteger(text) == readInteger(withoutCommas),
            "a grouped integer is the integer without its commas");
}

void checkArticle(const InvoiceItemState &item)
{
    try {
        const Json map = item.toMap();
        require(map["price"].is_number_integer()
                    && map["price"].get<qint64>() == readGroupedInteger(item.price),
                "the price sent is the price read");
        require(map["quantity"].is_number_float() && std::isfinite(map["quantity"].get<double>()),
                "the quantity sent is a finite real");
    } catch (const ConversionError &error) {
        require(!error.text().isEmpty(), "a conversion error has a text");
    }
    // This also runs after a failed conversion, so the total must accept unreadable rows.
    addLine(addLine(0, item), item);
}

void checkPayment(const PaymentItemState &payment)
{
    if (!paymentAmountRule(payment.amount, payment.type) && payment.isComplete()) {
        try {
            const Json map = payment.toMap();
            require(map["amount"].get<qint64>() >= 0, "a payment let through is not negative");
        } catch (const ConversionError &) {
            require(false, "a payment row that passes its rule converts");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)).split(u'\n');
    // QStringList::value gives an empty string past the end, so short input leaves the later
    // fields empty.
    const auto line = [&](int index) { return lines.value(index); };
    for (const QString &text : lines)
        checkReaders(text);

    InvoiceItemState item;
    item.name = line(0);
    item.price = line(1);
    item.quantity = line(2);
    item.taxGroup = line(3);
    item.taxSpecific = line(4);
    item.code = line(5);
    checkArticle(item);

    PaymentItemState payment;
    payment.type = line(6);
    payment.amount = line(1);
    checkPayment(payment);
    return 0;
}
