#pragma once

#include <QByteArray>
#include <QRectF>
#include <QRgb>
#include <memory>
#include <vector>

// How a run of text is set: Helvetica or Helvetica-Bold, its size in points and its colour.
struct TextStyle
{
    bool bold = false;
    double size = 12;
    QRgb color = 0xFF000000;
};

// A PDF document of A4 portrait pages with margins of 32 points, drawn with the standard
// Helvetica fonts (not embedded, WinAnsi text). Positions are in points inside the margins,
// from the top-left corner of the content area, y growing downwards. The first error of the PDF
// writer stops the document: the drawing call that met it throws PrintFailure, and nothing is
// drawn after it.
class PdfCanvas
{
public:
    static constexpr double pageWidth = 595.28;
    static constexpr double pageHeight = 841.89;
    static constexpr double margin = 32;
    static constexpr double contentWidth = pageWidth - 2 * margin;
    static constexpr double contentHeight = pageHeight - 2 * margin;

    PdfCanvas();
    ~PdfCanvas();
    PdfCanvas(const PdfCanvas &) = delete;
    PdfCanvas &operator=(const PdfCanvas &) = delete;

    // Starts a new page; drawing goes there from now on.
    void newPage();
    int pageCount() const { return m_pageCount; }

    // The width of WinAnsi `text` set in `style`, from the font's own glyph widths.
    double textWidth(const QByteArray &text, const TextStyle &style) const;
    // The height of one line of `style`: the font's ascent plus its descent.
    double lineHeight(const TextStyle &style) const;
    // One line of WinAnsi `text`, its line box's top-left corner at (x, top).
    void drawText(const QByteArray &text, const TextStyle &style, double x, double top);

    void fillRect(const QRectF &rect, QRgb color);
    void fillRects(const std::vector<QRectF> &rects, QRgb color);
    // A frame of `lineWidth` drawn just inside `rect`.
    void frameRect(const QRectF &rect, double lineWidth, QRgb color);

    // The document's bytes. Throws PrintFailure when the PDF writer reported an error.
    QByteArray finish();

    // What the PDF writer reported (its first error), filled in by its error callback.
    struct Errors;

private:
    void *font(const TextStyle &style) const;
    void setFillColor(QRgb color);
    void checkErrors() const;

    std::unique_ptr<Errors> m_errors;
    // libharu's handles (HPDF_Doc, HPDF_Page, HPDF_Font), kept opaque here.
    void *m_doc = nullptr;
    void *m_page = nullptr;
    void *m_regular = nullptr;
    void *m_bold = nullptr;
    int m_pageCount = 0;
};
