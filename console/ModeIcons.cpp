/*
 * Paints the entry-mode pictures on a 16-unit grid scaled to the pixmap. Mode 0 is a green play
 * triangle, 1 a blue open circle with an arrowhead, and 2 a red triangle with a bar. Icon paints a
 * mode's 16- and 32-pixel versions the first time it is asked for and keeps them.
 */
#include "ModeIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace
{

// Drawn on a 16 × 16 grid and scaled to the pixmap's size.
QPixmap drawMode(int mode, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // At size 32 the factor is 2, so grid point (13, 8) lands at (26, 16).
    p.scale(size / 16.0, size / 16.0);

    const QPolygonF play({QPointF(3, 2), QPointF(13, 8), QPointF(3, 14)});
    switch (mode) {
    case 0:
        p.setPen(QPen(QColor(0, 110, 0), 1));
        p.setBrush(QColor(40, 170, 40));
        p.drawPolygon(play);
        break;
    case 1: {
        const QColor blue(20, 80, 200);
        p.setPen(QPen(blue, 2, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::NoBrush);
        // Qt takes arc angles in sixteenths of a degree. The arc starts at 100° and sweeps 290°,
        // leaving a 70° gap where the arrowhead sits.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 100 * 16, 290 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawPolygon(QPolygonF({QPointF(6, 0), QPointF(11, 3), QPointF(6, 6.5)}));
        break;
    }
    case 2:
        p.setPen(QPen(QColor(120, 0, 0), 1));
        p.setBrush(QColor(200, 30, 30));
        p.drawPolygon(QPolygonF({QPointF(1, 3), QPointF(9, 8), QPointF(1, 13)}));
        p.drawRect(QRectF(10.5, 3, 4, 10));
        break;
    default:
        break;
    }
    return pixmap;
}

} // namespace

QIcon TModeIcons::Icon(int mode)
{
    if (mode < 0 || mode >= EntryModeCount)
        return QIcon();
    QIcon& icon = m_icons[mode];
    // A null icon marks a mode not yet drawn. Later calls return the stored pixmaps.
    if (icon.isNull()) {
        icon.addPixmap(drawMode(mode, 16));
        icon.addPixmap(drawMode(mode, 32));
    }
    return icon;
}
