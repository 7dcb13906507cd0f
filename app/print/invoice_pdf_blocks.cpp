/*
 * Composes the invoice's recurring pieces from the basic PDF elements by nesting them: text goes
 * into padding, columns and rows, and these into boxes. Each function returns a new tree that owns
 * its children and draws nothing itself. Callers pass their elements in by move and give them up.
 */
#include "print/invoice_pdf_blocks.h"

PdfElementPtr pdfSectionTitle(const QString &title)
{
    // The space is part of the element, so callers add their content directly after the title.
    auto column = std::make_unique<PdfColumn>();
    column->add(std::make_unique<PdfText>(title, TextStyle{true, 9, printColor::slate}))
        .add(std::make_unique<PdfSpace>(5));
    return column;
}

PdfElementPtr pdfCell(const QString &text, bool bold, double size, TextAlign align)
{
    return std::make_unique<PdfPadding>(
        PdfInsets{6, 6, 6, 6}, std::make_unique<PdfText>(text, TextStyle{bold, size}, align));
}

PdfElementPtr pdfInfoCard(const QString &title, const QStringList &lines)
{
    auto content = std::make_unique<PdfColumn>();
    content->add(std::make_unique<PdfText>(title, TextStyle{true, 8, printColor::cardSlate}))
        .add(std::make_unique<PdfSpace>(5));
    // Insets run left, top, right, bottom: here one point above and one below each line.
    for (const QString &line : lines)
        content->add(std::make_unique<PdfPadding>(
            PdfInsets{0, 1, 0, 1}, std::make_unique<PdfText>(line, TextStyle{false, 8})));
    // Padding inside the box is covered by the fill; the padding added around the card below stays
    // blank and separates neighbouring cards.
    auto card = std::make_unique<PdfBox>(
        printColor::cardFill, printColor::ruleGrey,
        std::make_unique<PdfPadding>(PdfInsets{10, 10, 10, 10}, std::move(content)));
    return std::make_unique<PdfPadding>(PdfInsets{4, 0, 4, 0}, std::move(card));
}

PdfElementPtr pdfHeadingBand(PdfElementPtr left, PdfElementPtr right)
{
    std::vector<PdfRow::Cell> cells;
    cells.push_back({std::move(left)});
    cells.push_back({std::move(right)});
    auto band = std::make_unique<PdfColumn>();
    band->add(std::make_unique<PdfRow>(std::move(cells), 16))
        .add(std::make_unique<PdfSpace>(14))
        .add(std::make_unique<PdfRule>(2, printColor::slate));
    return band;
}

PdfElementPtr pdfTableRow(std::vector<PdfRow::Cell> cells, bool heading, QRgb ruleColor)
{
    PdfElementPtr row = std::make_unique<PdfRow>(std::move(cells));
    // The fill wraps the row before the rule is added, so the rule lies under the filled area.
    if (heading)
        row = std::make_unique<PdfBox>(printColor::headerFill, std::nullopt, std::move(row));
    auto withRule = std::make_unique<PdfColumn>();
    withRule->add(std::move(row)).add(std::make_unique<PdfRule>(1, ruleColor));
    return withRule;
}
