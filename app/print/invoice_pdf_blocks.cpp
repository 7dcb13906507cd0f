#include "print/invoice_pdf_blocks.h"

PdfElementPtr pdfSectionTitle(const QString &title)
{
    auto column = std::make_unique<PdfColumn>();
    column->add(std::make_unique<PdfText>(title, TextStyle{true, 9, printColor::slate}))
        .add(std::make_unique<PdfSpace>(5));
    return column;
}

PdfElementPtr pdfCell(const QString &text, bool bold, double size)
{
    return std::make_unique<PdfPadding>(PdfInsets{6, 6, 6, 6},
                                        std::make_unique<PdfText>(text, TextStyle{bold, size}));
}

PdfElementPtr pdfInfoCard(const QString &title, const QStringList &lines)
{
    auto content = std::make_unique<PdfColumn>();
    content->add(std::make_unique<PdfText>(title, TextStyle{true, 8, printColor::cardSlate}))
        .add(std::make_unique<PdfSpace>(5));
    for (const QString &line : lines)
        content->add(std::make_unique<PdfPadding>(
            PdfInsets{0, 1, 0, 1}, std::make_unique<PdfText>(line, TextStyle{false, 8})));
    auto card = std::make_unique<PdfBox>(
        printColor::cardFill, printColor::ruleGrey,
        std::make_unique<PdfPadding>(PdfInsets{10, 10, 10, 10}, std::move(content)));
    return std::make_unique<PdfPadding>(PdfInsets{4, 0, 4, 0}, std::move(card));
}
