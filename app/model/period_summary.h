#pragma once

#include <QtGlobal>
#include <array>
#include <optional>

// The summary of the confirmed invoices of a period, as the invoicing server makes it: whole FCFA
// taken from the authority's figures.

// The six tax groups, in order.
inline constexpr std::array<char, 6> summaryTaxGroups{'A', 'B', 'C', 'D', 'E', 'F'};

struct SummaryTaxGroup
{
    // Tax included.
    qint64 amount = 0;
    // Only for the groups that carry VAT (B and D).
    std::optional<qint64> beforeTax;
    std::optional<qint64> vat;
};

// One column of the summary: the sales (gross), the credit notes, or the sales less the credit
// notes (net, which has no count).
struct SummaryFigures
{
    std::optional<qint64> count;
    qint64 total = 0;
    std::array<SummaryTaxGroup, 6> groups; // in the order of summaryTaxGroups
    qint64 specificTaxes = 0;
    qint64 aib = 0;
};

struct SummaryTypeFigures
{
    qint64 count = 0;
    qint64 total = 0;
};

struct PeriodSummary
{
    std::array<SummaryTypeFigures, 4> types; // in the order of allInvoiceTypes
    SummaryFigures gross;
    SummaryFigures creditNotes;
    SummaryFigures net;
};
