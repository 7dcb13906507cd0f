/*
 * Turns a period's summary into a flow of blocks and renders it as a PDF. The heading band comes
 * first, then two tables built by the same helper from headings, rows and column weights. Blocks
 * are added in reading order, and page breaks are decided only when the flow is rendered at the
 * end.
 */
#include "print/period_summary_pdf.h"

#include "model/invoice_record.h"
#include "model/period_summary_table.h"
#include "print/invoice_pdf_blocks.h"
#include "print/pdf_flow.h"

namespace {

PdfElementPtr text(const QString &content, TextStyle style = {}, TextAlign align = TextAlign::left)
{
    return std::make_unique<PdfText>(content, style, align);
}

// Builds two columns, the company on the left and the period on the right, and gives up ownership
// of both to the shared band. Each add() returns the column itself, which is what lets the calls
// chain.
PdfElementPtr headingBand(const QString &periodTitle, const Json &user)
{
    const Json &company = jsonMember(user, "company");
    auto left = std::make_unique<PdfColumn>();
    left->add(text(invoiceRecord::value(jsonMember(company, "name")),
                   TextStyle{true, 16, printColor::darkSlate}))
        .add(std::make_unique<PdfSpace>(5))
        .add(text(QStringLiteral("IFU : ") + invoiceRecord::value(jsonMember(company, "ifu"))));
    constexpr TextAlign right = TextAlign::right;
    auto rightColumn = std::make_unique<PdfColumn>();
    rightColumn
        ->add(text(QStringLiteral("RÉSUMÉ DE LA PÉRIODE"), TextStyle{true, 9, printColor::teal},
                   right))
        .add(std::make_unique<PdfSpace>(5))
        .add(text(periodTitle, TextStyle{true, 14}, right))
        .add(text(QStringLiteral("Factures confirmées, chiffres de la DGI"), {}, right));
    return pdfHeadingBand(std::move(left), std::move(rightColumn));
}

// A cell of the tables: the figures, and their headings, are aligned on the right.
PdfElementPtr figureCell(const QString &content, bool bold, bool figure)
{
    return pdfCell(content, bold, 12, figure ? TextAlign::right : TextAlign::left);
}

// A table's title and its heading row: never left alone at the foot of a page.
PdfElementPtr tableOpening(const QString &title, const QStringList &headings,
                           const std::vector<double> &weights)
{
    std::vector<PdfRow::Cell> cells;
    // The first heading stands over the row labels and stays on the left; those after it stand
    // over figures. `weights` needs an entry for each heading.
    for (qsizetype i = 0; i < headings.size(); ++i)
        cells.push_back({figureCell(headings[i], true, i > 0), weights[size_t(i)]});
    auto opening = std::make_unique<PdfColumn>();
    opening->add(text(title, TextStyle{true, 10, printColor::slate}))
        .add(std::make_unique<PdfSpace>(7))
        .add(pdfTableRow(std::move(cells), true, printColor::ruleGrey));
    return opening;
}

// Heading and rows are separate table rows, so their columns line up only because both take the
// same `weights`. The label uses the first weight and figure i uses weight i + 1, so a row with
// two figures needs three weights.
void addTable(PdfFlow &flow, const QString &title, const QStringList &headings,
              const std::vector<SummaryRow> &rows, const std::vector<double> &weights)
{
    flow.addBlock(tableOpening(title, headings, weights), title);
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<PdfRow::Cell> cells;
        cells.push_back({pdfCell(rows[r].label, rows[r].emphasised), weights[0]});
        for (qsizetype i = 0; i < rows[r].cells.size(); ++i)
            cells.push_back(
                {figureCell(rows[r].cells[i], rows[r].emphasised, true), weights[size_t(i) + 1]});
        // Each row is a block of its own, which lets a long table continue on the next page
        // between two rows; the headings are not repeated there. The last row gets the closing
        // rule colour: with three rows, r = 2 fails the test 3 < 3.
        flow.addBlock(
            pdfTableRow(std::move(cells), false,
                        r + 1 < rows.size() ? printColor::ruleGrey : printColor::tableBottomGrey),
            rows[r].label);
    }
}

} // namespace

QByteArray buildPeriodSummaryPdf(const PeriodSummary &summary, const QString &periodTitle,
                                 const Json &user)
{
    PdfFlow flow;
    flow.addBlock(headingBand(periodTitle, user), QStringLiteral("l’en-tête du résumé"));
    flow.addSpace(16);
    // The weights are relative: the first column is three times as wide as the second, whatever
    // the page width.
    addTable(flow, QStringLiteral("PAR TYPE DE FACTURE"), summaryTypeHeadings(),
             summaryTypeRows(summary), {3, 1, 1.6});
    flow.addSpace(16);
    addTable(flow, QStringLiteral("PAR GROUPE DE TAXE"), summaryGroupHeadings(),
             summaryGroupRows(summary), {1.8, 1.4, 1.4, 1.4});
    return flow.render();
}
