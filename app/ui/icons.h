/*
 * Names the icons and offers two ways to get one: a QIcon that draws itself when needed, or a
 * pixmap drawn at once.
 */
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The application's line icons, drawn from small built-in SVG shapes in any colour.
enum class IconName {
    // Each name needs its case in shapeOf. Its number goes into the pixmap cache key.
    add,
    arrowBack,
    arrowForward,
    building,
    cancel,
    checkCircle,
    chevronRight,
    cloudOff,
    cloudUpload,
    contacts,
    dataObject,
    deleteBin,
    documentReturn,
    download,
    errorMark,
    expandMore,
    history,
    hourglass,
    info,
    lock,
    logout,
    mail,
    moreVertical,
    people,
    person,
    personAdd,
    planeTakeoff,
    print,
    receipt,
    refresh,
    science,
    search,
    server,
    undo,
    verified,
};

QIcon makeIcon(IconName name, const QColor &colour);
// `size` is in logical pixels, and the result is square.
QPixmap makeIconPixmap(IconName name, const QColor &colour, int size, qreal devicePixelRatio = 1.0);
