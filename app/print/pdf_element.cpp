/*
 * Lays out and paints a tree of page elements in two passes: a parent asks a child for its height
 * at some width, then draws it at a position with that same width. Containers hand widths down to
 * their children and build their own height from the answers, while text, rules and module grids
 * paint through the canvas. No position is stored, so both passes have to derive the same geometry
 * from the same width.
 */
#include "print/pdf_element.h"

#include "print/win_ansi_text.h"

#include <QList>
#include <QString>
#include <algorithm>

namespace {

// The longest start of `word` (at least one letter) that fits in `width`.
qsizetype fittingPrefix(const PdfCanvas &canvas, const QByteArray &word, const TextStyle &style,
                        double width)
{
    // Starts at one letter even when that letter is wider than `width`, so the caller's loop
    // removes something on each turn and ends. With letters 6 points wide and a `width` of 20, the
    // count stops at 3, as a fourth letter would need 24.
    qsizetype count = 1;
    while (count < word.size() && canvas.textWidth(word.left(count + 1), style) <= width)
        ++count;
    return count;
}

// `paragraph` cut into lines no wider than `width`, at spaces where possible.
void wrapParagraph(const PdfCanvas &canvas, const QByteArray &paragraph, const TextStyle &style,
                   double width, std::vector<QByteArray> &lines)
{
    QByteArray line;
    bool lineStarted = false;
    // Two spaces in a row yield an empty word, which is joined back with its space, so repeated
    // spaces survive inside a line.
    for (QByteArray word : paragraph.split(' ')) {
        if (lineStarted) {
            const QByteArray candidate = line + ' ' + word;
            if (canvas.textWidth(candidate, style) <= width) {
                line = candidate;
                continue;
            }
            lines.push_back(line);
        }
        // Pieces are cut only after the pending line was pushed, so a long word starts on a line
        // of its own. Its remainder becomes the pending line, which the next word can still join.
        while (word.size() > 1 && canvas.textWidth(word, style) > width) {
            const qsizetype count = fittingPrefix(canvas, word, style, width);
            lines.push_back(word.left(count));
            word.remove(0, count);
        }
        line = word;
        lineStarted = true;
    }
    // The pending line is pushed only here. An empty paragraph passes through the loop as one
    // empty word, so it gives one blank line and keeps its height.
    lines.push_back(line);
}

} // namespace

PdfText::PdfText(const QString &text, TextStyle style, TextAlign align)
    : m_style(style), m_align(align)
{
    for (const QString &paragraph : text.split(u'\n'))
        m_paragraphs.push_back(toWinAnsi(paragraph));
}

const std::vector<QByteArray> &PdfText::lines(const PdfCanvas &canvas, double width) const
{
    // The width is the only key of the cache: text and style are fixed at construction, and the
    // canvas is taken to measure the same each time. The returned reference points into the cache,
    // so a call with another width changes the lines behind it.
    if (width != m_linesWidth) {
        m_lines.clear();
        for (const QByteArray &paragraph : m_paragraphs)
            wrapParagraph(canvas, paragraph, m_style, width, m_lines);
        m_linesWidth = width;
    }
    return m_lines;
}

double PdfText::height(const PdfCanvas &canvas, double width) const
{
    return double(lines(canvas, width).size()) * canvas.lineHeight(m_style);
}

void PdfText::draw(PdfCanvas &canvas, double x, double top, double width) const
{
    const double lineHeight = canvas.lineHeight(m_style);
    for (const QByteArray &line : lines(canvas, width)) {
        double left = x;
        if (m_align != TextAlign::left) {
            const double free = width - canvas.textWidth(line, m_style);
            left += m_align == TextAlign::right ? free : free / 2;
        }
        canvas.drawText(line, m_style, left, top);
        top += lineHeight;
    }
}

void PdfRule::draw(PdfCanvas &canvas, double x, double top, double width) const
{
    canvas.fillRect(QRectF(x, top, width, m_thickness), m_color);
}

PdfColumn &PdfColumn::add(PdfElementPtr child)
{
    m_children.push_back(std::move(child));
    return *this;
}

double PdfColumn::height(const PdfCanvas &canvas, double width) const
{
    double total = 0;
    for (const PdfElementPtr &child : m_children)
        total += child->height(canvas, width);
    return total;
}

void PdfColumn::draw(PdfCanvas &canvas, double x, double top, double width) const
{
    for (const PdfElementPtr &child : m_children) {
        child->draw(canvas, x, top, width);
        top += child->height(canvas, width);
    }
}

double PdfPadding::height(const PdfCanvas &canvas, double width) const
{
    // Insets wider than the space leave the child a width of 0, not a negative one. draw() repeats
    // this expression; if the two differed, text could wrap to another number of lines than was
    // measured.
    return m_insets.top
        + m_child->height(canvas, std::max(0.0, width - m_insets.left - m_insets.right))
        + m_insets.bottom;
}

void PdfPadding::draw(PdfCanvas &canvas, double x, double top, double width) const
{
    m_child->draw(canvas, x + m_insets.left, top + m_insets.top,
                  std::max(0.0, width - m_insets.left - m_insets.right));
}

double PdfBox::height(const PdfCanvas &canvas, double width) const
{
    return m_child->height(canvas, width);
}

void PdfBox::draw(PdfCanvas &canvas, double x, double top, double width) const
{
    // Later painting covers earlier painting, so the fill comes first, then the frame, then the
    // child.
    const QRectF area(x, top, width, height(canvas, width));
    canvas.fillRect(area, m_fill);
    if (m_frame)
        canvas.frameRect(area, 1, *m_frame);
    m_child->draw(canvas, x, top, width);
}

std::vector<double> PdfRow::widths(double width) const
{
    // An empty row counts as one cell, which keeps the unsigned subtraction from wrapping round.
    // For a width of 100, a gap of 10 and three cells, one fixed at 20 and two weighted 1 and 3,
    // 60 points remain and are shared as 15 and 45.
    double free = width - m_gap * double(std::max<size_t>(m_cells.size(), 1) - 1);
    double weights = 0;
    for (const Cell &cell : m_cells) {
        if (cell.fixedWidth > 0)
            free -= cell.fixedWidth;
        else
            weights += cell.weight;
    }
    std::vector<double> result;
    // Fixed cells keep their width even when together they exceed the row; the weighted ones then
    // get 0.
    for (const Cell &cell : m_cells)
        result.push_back(cell.fixedWidth > 0 ? cell.fixedWidth
                                             : std::max(0.0, free) * cell.weight / weights);
    return result;
}

double PdfRow::height(const PdfCanvas &canvas, double width) const
{
    const std::vector<double> cellWidths = widths(width);
    double tallest = 0;
    for (size_t i = 0; i < m_cells.size(); ++i)
        tallest = std::max(tallest, m_cells[i].child->height(canvas, cellWidths[i]));
    return tallest;
}

void PdfRow::draw(PdfCanvas &canvas, double x, double top, double width) const
{
    const std::vector<double> cellWidths = widths(width);
    for (size_t i = 0; i < m_cells.size(); ++i) {
        m_cells[i].child->draw(canvas, x, top, cellWidths[i]);
        x += cellWidths[i] + m_gap;
    }
}

void PdfModuleGrid::draw(PdfCanvas &canvas, double x, double top, double width) const
{
    if (m_count <= 0)
        return;
    const double left = x + (width - m_side) / 2;
    const double module = m_side / m_count;
    // One rectangle per run of dark modules in a row.
    std::vector<QRectF> runs;
    for (int row = 0; row < m_count; ++row) {
        for (int column = 0; column < m_count;) {
            if (!m_modules[size_t(row * m_count + column)]) {
                ++column;
                continue;
            }
            int end = column;
            while (end < m_count && m_modules[size_t(row * m_count + end)])
                ++end;
            // Both corners come from grid indices instead of added-up widths, so rounding does not
            // accumulate and a row's bottom equals the next row's top. Dark modules in columns 0,
            // 1 and 3 give the runs 0 to 2 and 3 to 4.
            runs.emplace_back(QPointF(left + column * module, top + row * module),
                              QPointF(left + end * module, top + (row + 1) * module));
            column = end;
        }
    }
    canvas.fillRects(runs, 0xFF000000);
}
