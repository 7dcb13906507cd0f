/*
 * Draws text and rectangles on PDF pages through libharu and returns the finished document as
 * bytes. Callers give positions in points from the top left corner inside the margins; each
 * drawing method turns them into PDF coordinates, which start at the bottom left of the sheet.
 * newPage must come before any drawing, and finish comes last. libharu's errors collect in
 * m_errors through a callback, and checkErrors turns them into a PrintFailure after each group of
 * calls.
 */
#include "print/pdf_canvas.h"

#include "print/print_failure.h"

#include <hpdf.h>

struct PdfCanvas::Errors
{
    HPDF_STATUS error = HPDF_OK;
    HPDF_STATUS detail = 0;
};

namespace {

// libharu reports its errors here; they are kept, and the first one is thrown once control is
// back in C++ code (an exception must not cross the C library's frames).
void recordError(HPDF_STATUS error, HPDF_STATUS detail, void *userData)
{
    auto *errors = static_cast<PdfCanvas::Errors *>(userData);
    if (errors->error == HPDF_OK) {
        errors->error = error;
        errors->detail = detail;
    }
}

// PDF colour components run from 0 to 1: 255 becomes 1, and 51 becomes 0.2.
HPDF_REAL channel(int value) { return HPDF_REAL(value) / 255; }

HPDF_Doc doc(void *handle) { return static_cast<HPDF_Doc>(handle); }
HPDF_Page page(void *handle) { return static_cast<HPDF_Page>(handle); }

} // namespace

PdfCanvas::PdfCanvas() : m_errors(std::make_unique<Errors>())
{
    // libharu keeps this pointer for the life of the document, so the Errors object must stay at
    // its address until HPDF_Free.
    m_doc = HPDF_New(recordError, m_errors.get());
    if (!m_doc)
        throw PrintFailure(QStringLiteral("mémoire insuffisante pour créer le document PDF"));
    HPDF_SetCompressionMode(doc(m_doc), HPDF_COMP_ALL);
    m_regular = HPDF_GetFont(doc(m_doc), "Helvetica", "WinAnsiEncoding");
    m_bold = HPDF_GetFont(doc(m_doc), "Helvetica-Bold", "WinAnsiEncoding");
    // A constructor that throws never gets its destructor run, so the document is freed here
    // first; checkErrors then throws.
    if (m_errors->error != HPDF_OK) {
        HPDF_Free(doc(m_doc));
        checkErrors();
    }
}

// The body runs before the members are destroyed, so m_errors still exists while the document is
// freed.
PdfCanvas::~PdfCanvas() { HPDF_Free(doc(m_doc)); }

void PdfCanvas::newPage()
{
    checkErrors();
    m_page = HPDF_AddPage(doc(m_doc));
    // Checked before the page is used, as a failed HPDF_AddPage leaves no page to size.
    checkErrors();
    HPDF_Page_SetWidth(page(m_page), HPDF_REAL(pageWidth));
    HPDF_Page_SetHeight(page(m_page), HPDF_REAL(pageHeight));
    ++m_pageCount;
    checkErrors();
}

void *PdfCanvas::font(const TextStyle &style) const { return style.bold ? m_bold : m_regular; }

double PdfCanvas::textWidth(const QByteArray &text, const TextStyle &style) const
{
    const HPDF_TextWidth width = HPDF_Font_TextWidth(
        static_cast<HPDF_Font>(font(style)), reinterpret_cast<const HPDF_BYTE *>(text.constData()),
        HPDF_UINT(text.size()));
    // Font metrics are in thousandths of the font size: 2500 units at 12 points make 30 points.
    return width.width * style.size / 1000;
}

double PdfCanvas::lineHeight(const TextStyle &style) const
{
    const auto handle = static_cast<HPDF_Font>(font(style));
    // The descent is negative, so subtracting it adds the part below the baseline: 718 and -207 at
    // 12 points give 11.1.
    return (HPDF_Font_GetAscent(handle) - HPDF_Font_GetDescent(handle)) * style.size / 1000;
}

void PdfCanvas::drawText(const QByteArray &text, const TextStyle &style, double x, double top)
{
    if (text.isEmpty())
        return;
    // PDF places text by its baseline, while `top` is the upper edge of the line, so the ascent is
    // taken off as well.
    const double ascent =
        HPDF_Font_GetAscent(static_cast<HPDF_Font>(font(style))) * style.size / 1000;
    HPDF_Page_BeginText(page(m_page));
    HPDF_Page_SetFontAndSize(page(m_page), static_cast<HPDF_Font>(font(style)),
                             HPDF_REAL(style.size));
    // Glyphs are painted in the fill colour, which shapes share, so it is set for each text.
    setFillColor(style.color);
    HPDF_Page_TextOut(page(m_page), HPDF_REAL(margin + x),
                      HPDF_REAL(pageHeight - margin - top - ascent), text.constData());
    HPDF_Page_EndText(page(m_page));
    checkErrors();
}

void PdfCanvas::setFillColor(QRgb color)
{
    HPDF_Page_SetRGBFill(page(m_page), channel(qRed(color)), channel(qGreen(color)),
                         channel(qBlue(color)));
}

void PdfCanvas::fillRect(const QRectF &rect, QRgb color) { fillRects({rect}, color); }

void PdfCanvas::fillRects(const std::vector<QRectF> &rects, QRgb color)
{
    // Filling with no path begun is an error in libharu.
    if (rects.empty())
        return;
    // The colour must be set before the first rectangle: once a path is begun, libharu refuses
    // colour changes until it is painted. All rectangles then form one path, filled once.
    setFillColor(color);
    for (const QRectF &rect : rects)
        HPDF_Page_Rectangle(page(m_page), HPDF_REAL(margin + rect.left()),
                            HPDF_REAL(pageHeight - margin - rect.bottom()), HPDF_REAL(rect.width()),
                            HPDF_REAL(rect.height()));
    HPDF_Page_Fill(page(m_page));
    checkErrors();
}

void PdfCanvas::frameRect(const QRectF &rect, double lineWidth, QRgb color)
{
    // A stroke is centred on its path, so the path is moved in by half the line width to keep the
    // frame inside `rect`. A 100 by 50 rectangle with a 1-point line gives a path of 99 by 49.
    const QRectF path = rect.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    HPDF_Page_SetLineWidth(page(m_page), HPDF_REAL(lineWidth));
    HPDF_Page_SetRGBStroke(page(m_page), channel(qRed(color)), channel(qGreen(color)),
                           channel(qBlue(color)));
    HPDF_Page_Rectangle(page(m_page), HPDF_REAL(margin + path.left()),
                        HPDF_REAL(pageHeight - margin - path.bottom()), HPDF_REAL(path.width()),
                        HPDF_REAL(path.height()));
    HPDF_Page_Stroke(page(m_page));
    checkErrors();
}

QByteArray PdfCanvas::finish()
{
    HPDF_SaveToStream(doc(m_doc));
    checkErrors();
    QByteArray bytes(qsizetype(HPDF_GetStreamSize(doc(m_doc))), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        // In and out: the room left on the way in, the bytes actually read on the way out.
        HPDF_UINT32 size = HPDF_UINT32(bytes.size() - done);
        const HPDF_STATUS status = HPDF_ReadFromStream(
            doc(m_doc), reinterpret_cast<HPDF_BYTE *>(bytes.data() + done), &size);
        done += size;
        if (status == HPDF_STREAM_EOF || size == 0)
            break;
    }
    // The end of the stream is reported as an error too; it is not one here.
    if (m_errors->error == HPDF_STREAM_EOF)
        m_errors->error = HPDF_OK;
    checkErrors();
    // The buffer was allocated uninitialized, so any part the stream did not fill is cut off.
    bytes.truncate(done);
    return bytes;
}

// The recorded error is not cleared, so after one failure every later check throws again.
void PdfCanvas::checkErrors() const
{
    if (m_errors->error == HPDF_OK)
        return;
    throw PrintFailure(QStringLiteral("erreur du générateur PDF (code 0x%1, détail %2)")
                           .arg(QString::number(m_errors->error, 16).toUpper())
                           .arg(m_errors->detail));
}
