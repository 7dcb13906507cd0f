#pragma once

#include <QColor>
#include <QString>
#include <array>
#include <optional>

// The four kinds of invoice, in their fixed order (positions 0 to 3).
enum class InvoiceType { fv, ev, fa, ea };

inline constexpr std::array<InvoiceType, 4> allInvoiceTypes{InvoiceType::fv, InvoiceType::ev,
                                                            InvoiceType::fa, InvoiceType::ea};

// "FV", "EV", "FA" or "EA".
QString invoiceTypeCode(InvoiceType type);

// The type of an exact code; any other code gives `fv`.
InvoiceType getInvoiceTypeEnum(const QString &code);

// Credit notes ("FA", "EA") carry the MECeF/DGI code of the invoice they correct.
bool isCreditNote(const QString &code);

// The credit note that corrects a sale: "FA" for "FV", "EA" for "EV"; nothing for another code.
std::optional<QString> creditNoteTypeOf(const QString &saleCode);

// The title-bar label, "Facture" for an unknown code.
QString invoiceTypeLabel(const QString &code);

// The type colour, the brand navy for an unknown code.
QColor invoiceTypeColor(const QString &code);
