/*
 * Translates between invoice types, their two-letter codes, and the labels and colours shown, all
 * from one table. Lookups by code go through infoOf(), which matches exactly, so "fv" is unknown;
 * each caller picks its own fallback.
 */
#include "model/invoice_type.h"

#include <optional>

namespace {

struct TypeInfo
{
    InvoiceType type;
    const char *code;
    const char *label;
    QRgb colour;
};

// invoiceTypeCode() uses the enum value as an index, so these rows must stay in the enum's order.
constexpr std::array<TypeInfo, 4> types{{
    {InvoiceType::fv, "FV", "Facture de Vente (FV)", 0xFF4CAF50},
    {InvoiceType::ev, "EV", "Facture Exportation (EV)", 0xFF2196F3},
    {InvoiceType::fa, "FA", "Facture d'Avoir (FA)", 0xFFFF9800},
    {InvoiceType::ea, "EA", "Avoir Exportation (EA)", 0xFF9C27B0},
}};

std::optional<TypeInfo> infoOf(const QString &code)
{
    for (const TypeInfo &info : types)
        if (code == QLatin1String(info.code))
            return info;
    return std::nullopt;
}

} // namespace

QString invoiceTypeCode(InvoiceType type)
{
    return QString::fromLatin1(types[static_cast<size_t>(type)].code);
}

// An unknown code counts as a plain sale, in line with isCreditNote(), which answers false for it.
InvoiceType getInvoiceTypeEnum(const QString &code)
{
    const auto info = infoOf(code);
    return info ? info->type : InvoiceType::fv;
}

bool isCreditNote(const QString &code)
{
    const auto info = infoOf(code);
    return info && (info->type == InvoiceType::fa || info->type == InvoiceType::ea);
}

std::optional<QString> creditNoteTypeOf(const QString &saleCode)
{
    const auto info = infoOf(saleCode);
    if (!info || isCreditNote(saleCode))
        return std::nullopt;
    // Only fv and ev get this far, so two outcomes suffice: "FV" gives "FA" and "EV" gives "EA".
    return invoiceTypeCode(info->type == InvoiceType::fv ? InvoiceType::fa : InvoiceType::ea);
}

QString invoiceTypeLabel(const QString &code)
{
    const auto info = infoOf(code);
    return info ? QString::fromUtf8(info->label) : QStringLiteral("Facture");
}

QColor invoiceTypeColor(const QString &code)
{
    const auto info = infoOf(code);
    return QColor::fromRgba(info ? info->colour : 0xFF102B49);
}
