/*
 * Turns an IconName and a colour into a pixmap or a QIcon. shapeOf gives the SVG elements of a
 * shape, and makeIconPixmap wraps them in a common svg element, renders them and recolours the
 * result. makeIcon returns a QIcon backed by LineIconEngine, which calls makeIconPixmap at paint
 * time and keeps the outcome in QPixmapCache. Sizes are logical in makeIconPixmap's arguments but
 * device pixels inside the engine, so the pixel ratio must be applied just once on each path.
 */
#include "ui/icons.h"

#include <QApplication>
#include <QBuffer>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QStyle>
#include <QStyleOption>

namespace {

// Gives the elements inside the svg tag, drawn on a 24 by 24 grid. They inherit the stroke, its
// width, the round caps and the lack of fill from the tag that makeIconPixmap writes, so a new
// shape needs only its geometry.
const char *shapeOf(IconName name)
{
    // Without a default case, a compiler can warn when an IconName has no shape here.
    switch (name) {
    case IconName::add: return R"(<path d="M12 5v14M5 12h14"/>)";
    case IconName::checkCircle:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M8 12.5l2.7 2.7L16 10"/>)";
    case IconName::cloudOff:
        return R"(<path d="M9.5 6.3A6 6 0 0 1 17.7 10H18a4 4 0 0 1 2.6 7M17 19H7a5 5 0 0 1-1.3-9.8M3 3l18 18"/>)";
    case IconName::cloudUpload:
        return R"(<path d="M8 19H7a5 5 0 0 1-.8-9.9A6 6 0 0 1 17.7 10H18a4.5 4.5 0 0 1 0 9h-2"/><path d="M12 21v-8M9 16l3-3 3 3"/>)";
    case IconName::contacts:
        return R"(<rect x="5" y="3" width="15" height="18" rx="2"/><circle cx="12.5" cy="10" r="2.5"/><path d="M8.5 17c0-2.2 1.8-3.5 4-3.5s4 1.3 4 3.5M3 7h4M3 12h4M3 17h4"/>)";
    case IconName::dataObject:
        return R"(<path d="M8 4H7a2 2 0 0 0-2 2v3.5a2.5 2.5 0 0 1-2 2.5 2.5 2.5 0 0 1 2 2.5V18a2 2 0 0 0 2 2h1M16 4h1a2 2 0 0 1 2 2v3.5a2.5 2.5 0 0 0 2 2.5 2.5 2.5 0 0 0-2 2.5V18a2 2 0 0 1-2 2h-1"/>)";
    case IconName::deleteBin:
        return R"(<path d="M4 7h16M10 3h4M6 7l1 13a1 1 0 0 0 1 1h8a1 1 0 0 0 1-1l1-13M10 11v6M14 11v6"/>)";
    case IconName::errorMark:
        // The tiny "h.01" segment is how these shapes draw a dot: with round caps, a line of
        // almost no length shows as a disc as wide as the stroke.
        return R"(<circle cx="12" cy="12" r="9"/><path d="M12 7.5v5.5M12 16.5h.01"/>)";
    case IconName::hourglass:
        return R"(<path d="M6 3h12M6 21h12M7 3v3.5a5 5 0 0 0 2.5 4.3L12 12l2.5-1.2A5 5 0 0 0 17 6.5V3M7 21v-3.5a5 5 0 0 1 2.5-4.3L12 12l2.5 1.2a5 5 0 0 1 2.5 4.3V21"/>)";
    case IconName::info:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v5.5M12 7.5h.01"/>)";
    case IconName::science:
        return R"(<path d="M9 3h6M10 3v6.5L4.6 18.6A1.6 1.6 0 0 0 6 21h12a1.6 1.6 0 0 0 1.4-2.4L14 9.5V3M7.2 15h9.6"/>)";
    case IconName::arrowBack: return R"(<path d="M19 12H5M11 18l-6-6 6-6"/>)";
    case IconName::arrowForward: return R"(<path d="M5 12h14M13 6l6 6-6 6"/>)";
    case IconName::chevronRight: return R"(<path d="M9 6l6 6-6 6"/>)";
    case IconName::moreVertical:
        // Overrides the inherited stroke width of 2, so that the three dots come out larger.
        return R"(<path d="M12 5h.01M12 12h.01M12 19h.01" stroke-width="3"/>)";
    case IconName::person:
        return R"(<circle cx="12" cy="8" r="4"/><path d="M4 21c0-4.4 3.6-7 8-7s8 2.6 8 7"/>)";
    case IconName::personAdd:
        return R"(<circle cx="9" cy="8" r="4"/><path d="M2 21c0-4.4 3.1-7 7-7s7 2.6 7 7M19 8v6M16 11h6"/>)";
    case IconName::search: return R"(<circle cx="11" cy="11" r="7"/><path d="M20 20l-4-4"/>)";
    case IconName::building:
        return R"(<rect x="4" y="3" width="11" height="18" rx="1"/><path d="M15 9h4a1 1 0 0 1 1 1v11M8 7h3M8 11h3M8 15h3M2 21h20"/>)";
    case IconName::documentReturn:
        return R"(<path d="M14 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V9z"/><path d="M14 3v6h6M16 16H9M11.5 13.5 9 16l2.5 2.5"/>)";
    case IconName::download: return R"(<path d="M12 4v11M7 10l5 5 5-5M5 20h14"/>)";
    case IconName::history:
        return R"(<path d="M3 12a9 9 0 1 0 3-6.7"/><path d="M3 4v5h5M12 7v5l3 2"/>)";
    case IconName::lock:
        return R"(<rect x="5" y="11" width="14" height="10" rx="2"/><path d="M8 11V7a4 4 0 0 1 8 0v4"/>)";
    case IconName::logout:
        return R"(<path d="M10 4H5a1 1 0 0 0-1 1v14a1 1 0 0 0 1 1h5M16 8l4 4-4 4M20 12H9"/>)";
    case IconName::mail:
        return R"(<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M3 7l9 6 9-6"/>)";
    case IconName::people:
        return R"(<circle cx="9" cy="8" r="3.5"/><path d="M2.5 20c0-3.6 2.9-6 6.5-6s6.5 2.4 6.5 6M15.5 4.6a3.5 3.5 0 0 1 0 6.8M18 14.3c2.1.8 3.5 2.9 3.5 5.7"/>)";
    case IconName::planeTakeoff:
        return R"(<path d="M2 21h20M4.5 15 3 10.5l2-.7 2.5 2.7 4.2-1.6L7.6 4.8 10 4l6.3 5.3 4-1.5a1.7 1.7 0 0 1 1.2 3.2L6.6 16.6z"/>)";
    case IconName::receipt:
        return R"(<path d="M5 3h14v18l-2.3-1.5L14.3 21 12 19.5 9.7 21 7.3 19.5 5 21z"/><path d="M9 8h6M9 12h6M9 16h3"/>)";
    case IconName::server:
        return R"(<rect x="3" y="4" width="18" height="7" rx="2"/><rect x="3" y="13" width="18" height="7" rx="2"/><path d="M7 7.5h.01M7 16.5h.01"/>)";
    case IconName::undo:
        return R"(<path d="M9 14 4 9l5-5"/><path d="M4 9h10.5a5.5 5.5 0 0 1 0 11H11"/>)";
    case IconName::cancel:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M15 9l-6 6M9 9l6 6"/>)";
    case IconName::expandMore: return R"(<path d="M6 9l6 6 6-6"/>)";
    case IconName::print:
        return R"(<path d="M7 9V3h10v6"/><rect x="3" y="9" width="18" height="8" rx="2"/><path d="M7 14h10v7H7z"/>)";
    case IconName::refresh: return R"(<path d="M20 12a8 8 0 1 1-2.3-5.6"/><path d="M20 4v5h-5"/>)";
    case IconName::verified:
        return R"(<path d="M12 2.5l2.4 1.8 3 .1.9 2.8 2.4 1.8-.9 2.9.9 2.8-2.4 1.8-.9 2.9-3 .1L12 21.5l-2.4-1.8-3-.1-.9-2.9-2.4-1.8.9-2.8-.9-2.9 2.4-1.8.9-2.8 3-.1z"/><path d="M8.5 12.2l2.3 2.3 4.7-4.7"/>)";
    }
    // Reached only by a value outside the cases above; the svg element then has no content and
    // draws nothing.
    return "";
}

} // namespace

// Draws the icon anew on each call, without the cache. `size` is in logical pixels: 24 at a ratio
// of 2 gives a pixmap of 48 by 48 pixels that still takes 24 by 24 in a layout.
QPixmap makeIconPixmap(IconName name, const QColor &colour, int size, qreal devicePixelRatio)
{
    // The width, height and viewBox set the grid the shapes are drawn on, not the final size,
    // which setScaledSize decides below. The black stroke is a placeholder, since only its opacity
    // survives the recolouring.
    QByteArray svg = QByteArrayLiteral(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="black" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)");
    svg += shapeOf(name);
    svg += "</svg>";
    // The buffer reads from `svg` by pointer, and the reader from the buffer, so both must outlive
    // the read and `svg` must not change meanwhile.
    QBuffer buffer(&svg);
    QImageReader reader(&buffer, "svg");
    // Rounds to whole pixels: 18 at a ratio of 1.25 is 22.5 and becomes 23.
    const int pixels = qRound(size * devicePixelRatio);
    // Set before reading, so the vector shape is rendered at the final size rather than enlarged
    // from 24 pixels and blurred.
    reader.setScaledSize(QSize(pixels, pixels));
    QImage image = reader.read();
    // Reading fails when, for instance, Qt's SVG image plugin is not installed. A transparent
    // image keeps the painter below valid and the icon at its expected size.
    if (image.isNull()) {
        image = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    // The recolouring needs an alpha channel, and this is the format QPainter composes in most
    // efficiently.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // SourceIn keeps the alpha already in the image and takes the colour from the fill. The
    // strokes turn into `colour` with their smooth edges, and the empty parts stay transparent.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    // Painting must be finished before the image is turned into a pixmap.
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

namespace {

// Draws a line icon when it is first painted, at the size and in the mode asked for, so that
// nothing is drawn for an icon that is not on screen and no size is drawn that is not used.
// The pixmaps are kept in QPixmapCache, shared by every icon of the same shape and colour.
class LineIconEngine : public QIconEngine
{
public:
    LineIconEngine(IconName name, const QColor &colour) : m_name(name), m_colour(colour) {}

    // Icons are square, so a request of 40 by 24 gives 24 by 24. An empty request gives an invalid
    // size.
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return side > 0 ? QSize(side, side) : QSize();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels, as QIcon asks for it.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal) override
    {
        // The shorter side decides, as in actualSize, so the shape is not stretched.
        const int side = std::min(size.width(), size.height());
        if (side <= 0)
            return QPixmap();
        // The key holds what changes the pixels: shape, colour with its alpha, side and mode. The
        // state is left out because on and off look the same, and the ratio because `side` already
        // counts device pixels. Anything new that affects the drawing must be added here, or icons
        // would share wrong pixmaps.
        const QString key = QStringLiteral("fiscadesk-icon/%1/%2/%3/%4")
                                .arg(int(m_name))
                                .arg(m_colour.rgba())
                                .arg(side)
                                .arg(int(mode));
        QPixmap pixmap;
        if (QPixmapCache::find(key, &pixmap))
            return pixmap;
        // Drawn at the default ratio of 1, since `side` is in device pixels already; paint sets
        // the real ratio afterwards.
        pixmap = makeIconPixmap(m_name, m_colour, side);
        // Other modes are derived from the normal one by the style, as for an icon made of
        // pixmaps (the disabled icon is greyed out).
        if (mode != QIcon::Normal && qApp) {
            // The style takes the colours for the derived look from the option's palette.
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            const QPixmap generated =
                QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
            // A style that gives nothing for this mode leaves the normal icon in use.
            if (!generated.isNull())
                pixmap = generated;
        }
        // Stored after the mode was applied, so a later hit needs no more work. The cache may drop
        // entries when it is full; the icon is then simply drawn again.
        QPixmapCache::insert(key, pixmap);
        return pixmap;
    }

    // Paints the largest square that fits, centred in `rect`: in 40 by 20 it is 20 wide and starts
    // 10 from the left.
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const int side = std::min(rect.width(), rect.height());
        // The size is turned into device pixels here: a side of 20 at a ratio of 1.5 asks for 30
        // pixels.
        QPixmap pixmap = scaledPixmap(QSize(side, side) * ratio, mode, state, ratio);
        // Changes this local pixmap only; QPixmap detaches from the cached one first.
        pixmap.setDevicePixelRatio(ratio);
        QRect target(0, 0, side, side);
        target.moveCenter(rect.center());
        painter->drawPixmap(target, pixmap);
    }

    // QIcon calls this when a shared icon has to be detached. Shape and colour are the engine's
    // whole state, and the pixmaps stay shared through the cache.
    QIconEngine *clone() const override { return new LineIconEngine(m_name, m_colour); }
    QString key() const override { return QStringLiteral("fiscadesk-line-icon"); }

private:
    const IconName m_name;
    const QColor m_colour;
};

} // namespace

QIcon makeIcon(IconName name, const QColor &colour)
{
    // QIcon takes ownership of the engine. Nothing is rendered yet.
    return QIcon(new LineIconEngine(name, colour));
}
