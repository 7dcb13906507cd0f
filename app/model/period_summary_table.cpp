/*
 * Turns a PeriodSummary into rows of ready-made texts for two tables, one per invoice type and one
 * per tax group. The headings and the cells are built separately and match by position only, so a
 * column added or moved in one must change in the other.
 */
#include "model/period_summary_table.h"

#include "model/amounts.h"
#include "model/invoice_type.h"

namespace {

QString amount(qint64 value) { return formatAmount(value); }

// Makes one row from a single figure, read from the three columns in heading order: gross, credit
// notes, net. `figure` is a plain function pointer, so the lambdas passed in cannot capture
// anything.
SummaryRow figuresRow(const QString &label, const PeriodSummary &summary,
                      qint64 (*figure)(const SummaryFigures &), bool emphasised = false)
{
    return {label,
            {amount(figure(summary.gross)), amount(figure(summary.creditNotes)),
             amount(figure(summary.net))},
            emphasised};
}

} // namespace

QStringList summaryTypeHeadings()
{
    return {QStringLiteral("Type"), QStringLiteral("Nombre"), QStringLiteral("Total")};
}

std::vector<SummaryRow> summaryTypeRows(const PeriodSummary &summary)
{
    std::vector<SummaryRow> rows;
    for (size_t i = 0; i < allInvoiceTypes.size(); ++i)
        rows.push_back({invoiceTypeLabel(invoiceTypeCode(allInvoiceTypes[i])),
                        {formatNumber(summary.types[i].count), amount(summary.types[i].total)}});
    return rows;
}

QStringList summaryGroupHeadings()
{
    return {QString(), QStringLiteral("Ventes (brut)"), QStringLiteral("Avoirs"),
            QStringLiteral("Net")};
}

std::vector<SummaryRow> summaryGroupRows(const PeriodSummary &summary)
{
    const auto count = [](const SummaryFigures &figures) {
        // The net column has no count and shows a dash, which keeps it distinct from a count of 0.
        return figures.count ? formatNumber(*figures.count) : QStringLiteral("—");
    };
    std::vector<SummaryRow> rows;
    rows.push_back({QStringLiteral("Nombre de factures"),
                    {count(summary.gross), count(summary.creditNotes), count(summary.net)}});
    for (size_t i = 0; i < summaryTaxGroups.size(); ++i) {
        const QString group = QString(QLatin1Char(summaryTaxGroups[i]));
        const auto cells = [&](auto part) {
            return QStringList{amount(part(summary.gross.groups[i])),
                               amount(part(summary.creditNotes.groups[i])),
                               amount(part(summary.net.groups[i]))};
        };
        rows.push_back({QStringLiteral("Groupe ") + group,
                        cells([](const SummaryTaxGroup &g) { return g.amount; })});
        // The gross column alone decides whether the two detail rows appear, so all three columns
        // keep the same rows; a value missing in another column shows as 0. With VAT on B and D
        // only, the table has 1 + 6 + 4 + 3 = 14 rows.
        if (!summary.gross.groups[i].vat)
            continue;
        rows.push_back({QStringLiteral("   dont hors taxe"),
                        cells([](const SummaryTaxGroup &g) { return g.beforeTax.value_or(0); })});
        rows.push_back({QStringLiteral("   dont TVA"),
                        cells([](const SummaryTaxGroup &g) { return g.vat.value_or(0); })});
    }
    rows.push_back(figuresRow(QStringLiteral("Taxes spécifiques"), summary,
                              [](const SummaryFigures &f) { return f.specificTaxes; }));
    rows.push_back(
        figuresRow(QStringLiteral("AIB"), summary, [](const SummaryFigures &f) { return f.aib; }));
    rows.push_back(figuresRow(
        QStringLiteral("Total TTC"), summary, [](const SummaryFigures &f) { return f.total; },
        true));
    return rows;
}
