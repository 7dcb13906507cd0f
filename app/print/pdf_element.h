#pragma once

#include "print/pdf_canvas.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// The pieces a printed page is built of: a small box layout measured with the fonts' real
// metrics. An element is given its width by its parent, says how tall it is at that width, and
// draws itself with its top-left corner where it is put.
class PdfElement
{
public:
    virtual ~PdfElement() = default;
    virtual double height(const PdfCanvas &canvas, double width) const = 0;
    virtual void draw(PdfCanvas &canvas, double x, double top, double width) const = 0;
};

using PdfElementPtr = std::unique_ptr<PdfElement>;

enum class TextAlign { left, right, center };

// A text in one style, wrapped at spaces to its width (a word wider than the width is cut
// between letters); a line break in the text starts a new line. Characters that the WinAnsi
// code page lacks are drawn as "?".
class PdfText : public PdfElement
{
public:
    PdfText(const QString &text, TextStyle style, TextAlign align = TextAlign::left);
    double height(const PdfCanvas &canvas, double width) const override;
    void draw(PdfCanvas &canvas, double x, double top, double width) const override;

    // The lines of the text at `width`.
    const std::vector<QByteArray> &lines(const PdfCanvas &canvas, double width) const;

private:
    std::vector<QByteArray> m_paragraphs;
    TextStyle m_style;
    TextAlign m_align;
    // The lines of the last width asked for: measuring and drawing ask for the same one.
    mutable double m_linesWidth = -1;
    mutable std::vector<QByteArray> m_lines;
};

// Empty vertical space.
class PdfSpace : public PdfElement
{
public:
    explicit PdfSpace(double height) : m_height(height) {}
    double height(const PdfCanvas &, double) const override { return m_height; }
    void draw(PdfCanvas &, double, double, double) const override {}

private:
    double m_height;
};

// A horizontal band of one colour across the whole width: a rule.
class PdfRule : public PdfElement
{
public:
    PdfRule(double thickness, QRgb color) : m_thickness(thickness), m_color(color) {}
    double height(const PdfCanvas &, double) const override { return m_thickness; }
    void draw(PdfCanvas &canvas, double x, double top, double width) const override;

private:
    double m_thickness;
    QRgb m_color;
};

// Elements one under the other, each as wide as the column.
class PdfColumn : public PdfElement
{
public:
    PdfColumn() = default;
    explicit PdfColumn(std::vector<PdfElementPtr> children) : m_children(std::move(children)) {}
    PdfColumn &add(PdfElementPtr child);
    double height(const PdfCanvas &canvas, double width) const override;
    void draw(PdfCanvas &canvas, double x, double top, double width) const override;

private:
    std::vector<PdfElementPtr> m_children;
};

struct PdfInsets
{
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

// An element with space around it.
class PdfPadding : public PdfElement
{
public:
    PdfPadding(PdfInsets insets, PdfElementPtr child) : m_insets(insets), m_child(std::move(child))
    {}
    double height(const PdfCanvas &canvas, double width) const override;
    void draw(PdfCanvas &canvas, double x, double top, double width) const override;

private:
    PdfInsets m_insets;
    PdfElementPtr m_child;
};

// An element on a filled background, framed by a 1-point line when a frame colour is given.
class PdfBox : public PdfElement
{
public:
    PdfBox(QRgb fill, std::optional<QRgb> frame, PdfElementPtr child)
        : m_fill(fill), m_frame(frame), m_child(std::move(child))
    {}
    double height(const PdfCanvas &canvas, double width) const override;
    void draw(PdfCanvas &canvas, double x, double top, double width) const override;

private:
    QRgb m_fill;
    std::optional<QRgb> m_frame;
    PdfElementPtr m_child;
};

// Elements side by side, aligned on their tops, as tall as the tallest. A cell of fixed width
// keeps it; the others share what is left (after the gaps between cells) by their weights.
class PdfRow : public PdfElement
{
public:
    struct Cell
    {
        PdfElementPtr child;
        double weight = 1;
        double fixedWidth = 0; // used when greater than 0
    };

    PdfRow(std::vector<Cell> cells, double gap = 0) : m_cells(std::move(cells)), m_gap(gap) {}
    double height(const PdfCanvas &canvas, double width) const override;
    void draw(PdfCanvas &canvas, double x, double top, double width) const override;

private:
    std::vector<double> widths(double width) const;

    std::vector<Cell> m_cells;
    double m_gap;
};

// A square grid of dark and light modules (a QR code), `side` points wide, centred in the
// width, the dark modules filled in black and nothing added around them.
class PdfModuleGrid : public PdfElement
{
public:
    // `modules` row by row, true for a dark module; `count` modules per side.
    PdfModuleGrid(std::vector<bool> modules, int count, double side)
        : m_modules(std::move(modules)), m_count(count), m_side(side)
    {}
    double height(const PdfCanvas &, double) const override { return m_side; }
    void draw(PdfCanvas &canvas, double x, double top, double width) const override;

private:
    std::vector<bool> m_modules;
    int m_count;
    double m_side;
};
