#pragma once

#include "print/pdf_element.h"

#include <QRgb>
#include <QString>
#include <QStringList>

// The colours and the recurring pieces of the invoice printout.
namespace printColor {
constexpr QRgb darkSlate = 0xFF263238;
constexpr QRgb teal = 0xFF00796B;
constexpr QRgb slate = 0xFF37474F;
constexpr QRgb cardSlate = 0xFF455A64;
constexpr QRgb cardFill = 0xFFF5F5F5;
constexpr QRgb ruleGrey = 0xFFE0E0E0;
constexpr QRgb tableBottomGrey = 0xFFBDBDBD;
constexpr QRgb headerFill = 0xFFEEEEEE;
constexpr QRgb white = 0xFFFFFFFF;
} // namespace printColor

// A section's title: Helvetica-Bold 9 points in slate, 5 points of space under it.
PdfElementPtr pdfSectionTitle(const QString &title);

// A table cell: the text at 12 points (or `size`), bold when asked, 6 points of margin on every
// side.
PdfElementPtr pdfCell(const QString &text, bool bold = false, double size = 12,
                      TextAlign align = TextAlign::left);

// A light grey card framed in a 1-point line, 10 points of inner margin and 4 points of outer
// margin at left and right: its title in Helvetica-Bold 8 points, 5 points of space, then each
// line at 8 points with 1 point of space above and below.
PdfElementPtr pdfInfoCard(const QString &title, const QStringList &lines);

// The band at the top of a printout: the two columns pushed to the two edges (16 points apart at
// least), aligned on their tops, 14 points of space, then a 2-point rule in slate.
PdfElementPtr pdfHeadingBand(PdfElementPtr left, PdfElementPtr right);

// One row of a table: `cells` side by side by their weights, on the heading fill when `heading`,
// with a 1-point rule of `ruleColor` under it.
PdfElementPtr pdfTableRow(std::vector<PdfRow::Cell> cells, bool heading, QRgb ruleColor);
