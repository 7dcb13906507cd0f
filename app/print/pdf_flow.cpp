/*
 * Collects blocks and spaces in order, then places them in a single pass, measuring each block at
 * the content width before drawing it.
 */
#include "print/pdf_flow.h"

#include "print/print_failure.h"

#include <algorithm>

namespace {

// Room for the rounding of the heights added up on a page.
constexpr double tolerance = 0.001;

} // namespace

void PdfFlow::addBlock(PdfElementPtr block, QString name)
{
    m_items.push_back({std::move(block), 0, std::move(name)});
}

void PdfFlow::addSpace(double height) { m_items.push_back({nullptr, height, QString()}); }

QByteArray PdfFlow::render() const
{
    PdfCanvas canvas;
    constexpr double width = PdfCanvas::contentWidth;
    constexpr double pageHeight = PdfCanvas::contentHeight;
    canvas.newPage();
    double top = 0;
    for (const Item &item : m_items) {
        if (!item.block) {
            // Capping at the page's foot makes the next block of any real height open a new page,
            // where its top is 0 again.
            if (top > 0)
                top = std::min(top + item.space, pageHeight);
            continue;
        }
        const double height = item.block->height(canvas, width);
        if (height > pageHeight + tolerance)
            throw PrintFailure(item.name + QStringLiteral(" ne tient pas sur une page A4"));
        // The check on `top` keeps a block from leaving an empty page behind it.
        if (top > 0 && top + height > pageHeight + tolerance) {
            canvas.newPage();
            top = 0;
        }
        item.block->draw(canvas, 0, top, width);
        top += height;
    }
    return canvas.finish();
}
