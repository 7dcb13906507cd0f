/*
 * Converts the typed texts of one article into the map to send, stopping at the first number that
 * does not read. Price is checked first, then quantity, then the specific tax, so one error is
 * reported at a time.
 */
#include "model/invoice_item_state.h"

#include "model/conversion_error.h"
#include "model/number_reading.h"

Json InvoiceItemState::toMap() const
{
    const auto priceValue = readGroupedInteger(price);
    if (!priceValue)
        throw ConversionError(ConversionError::Field::price, price);
    const auto quantityValue = readReal(quantity);
    if (!quantityValue)
        throw ConversionError(ConversionError::Field::quantity, quantity);

    Json map = Json::object();
    map["name"] = toUtf8(name);
    map["price"] = static_cast<std::int64_t>(*priceValue);
    map["quantity"] = *quantityValue;
    map["taxGroup"] = toUtf8(taxGroup);
    // Only a truly empty text means no tax; a lone space still goes to the reader.
    if (!taxSpecific.isEmpty()) {
        const auto taxValue = readInteger(taxSpecific);
        if (!taxValue)
            throw ConversionError(ConversionError::Field::taxSpecific, taxSpecific);
        map["taxSpecific"] = static_cast<std::int64_t>(*taxValue);
    }
    if (!code.isEmpty())
        map["code"] = toUtf8(code);
    return map;
}

// The group is emptied too, so a disposed row does not return to the defaults of a new one.
void InvoiceItemState::dispose()
{
    name = price = quantity = taxGroup = taxSpecific = code = QString();
    m_disposed = true;
}
