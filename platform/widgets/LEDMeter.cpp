/*
 * Draws a level as lit and dimmed segments. setPosition() clamps the level and asks for a repaint
 * only when the rounded segment count changes. paintEvent() colours each segment by the value at
 * its middle.
 */
#include "LEDMeter.h"

#include <QPainter>

TLEDMeter::TLEDMeter(QWidget* parent) : QWidget(parent)
{
    // paintEvent() fills the whole rectangle black first, so Qt need not paint behind the widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TLEDMeter::setPosition(int position)
{
    position = qBound(Minimum, position, Maximum);
    if (position == m_position)
        return;
    const int litBefore = litSegments();
    m_position = position;
    // Most changes of a playing level stay within a segment: nothing to repaint.
    if (litSegments() != litBefore)
        update();
}

int TLEDMeter::litSegments() const
{
    // Rounded to the nearest segment: position 64 gives (2240 + 64) / 128 = 18.
    return (m_position * Segments + Maximum / 2) / Maximum;
}

QSize TLEDMeter::sizeHint() const
{
    return {12, 140};
}

void TLEDMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const bool vertical = height() >= width();
    const double length = vertical ? height() : width();
    const double step = length / Segments;
    const int lit = litSegments();
    for (int i = 0; i < Segments; ++i) {
        // The value at the middle of the segment picks its colour zone.
        const int value = (2 * i + 1) * Maximum / (2 * Segments);
        QColor colour = value >= RedFrom      ? QColor(Qt::red)
                        : value >= YellowFrom ? QColor(Qt::yellow)
                                              : QColor(0, 255, 0);
        if (i >= lit)
            colour = colour.darker(400);
        const double from = i * step + 1;
        const double size = qMax(1.0, step - 1);
        // Vertical meters count from the bottom, hence length - from - size.
        QRectF segment = vertical ? QRectF(1, length - from - size, width() - 2, size)
                                  : QRectF(from, 1, size, height() - 2);
        painter.fillRect(segment, colour);
    }
}
