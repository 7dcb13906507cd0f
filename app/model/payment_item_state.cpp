/*
 * Checks one payment row and turns it into JSON; isComplete() looks only for blank texts, so "abc"
 * passes it as an amount and makes toMap() throw.
 */
#include "model/payment_item_state.h"

#include "model/conversion_error.h"
#include "model/number_reading.h"

bool PaymentItemState::isComplete() const
{
    return !type.trimmed().isEmpty() && !amount.trimmed().isEmpty();
}

Json PaymentItemState::toMap() const
{
    const auto amountValue = readGroupedInteger(amount);
    if (!amountValue)
        throw ConversionError(ConversionError::Field::paymentAmount, amount);

    Json map = Json::object();
    map["name"] = toUtf8(type);
    map["amount"] = static_cast<std::int64_t>(*amountValue);
    return map;
}

void PaymentItemState::dispose()
{
    type = amount = QString();
    m_disposed = true;
}
