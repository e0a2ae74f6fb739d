#include "ReadoutGlyphs.h"

#include <QFontMetricsF>
#include <QList>
#include <QPointF>

TReadoutGlyphs::TReadoutGlyphs(const QFont& font)
    : m_raw(QRawFont::fromFont(font))
{
    if (!m_raw.isValid())
        return;
    const QList<quint32> glyphs =
        m_raw.glyphIndexesForString(QString::fromUtf16(Covered, Count));
    if (glyphs.size() != Count)
        return;
    const QList<QPointF> advances = m_raw.advancesForGlyphIndexes(glyphs);
    for (int i = 0; i < Count; ++i) {
        // Glyph 0 is the font's mark for a character it lacks: the label would take the
        // character from another font.
        if (glyphs[i] == 0)
            return;
        m_glyph[i] = glyphs[i];
        m_advance[i] = advances[i].x();
    }
    // A font may move a pair of characters closer (kerning) or draw them as one: shaping
    // would then place them otherwise than their advances do.
    const QFontMetricsF metrics(font);
    for (int a = 0; a < Count; ++a)
        for (int b = 0; b < Count; ++b) {
            const QString pair = QString(QChar(Covered[a])) + QChar(Covered[b]);
            if (metrics.horizontalAdvance(pair) != m_advance[a] + m_advance[b])
                return;
        }
    m_usable = true;
}

std::optional<TReadoutGlyphs::TPlaced> TReadoutGlyphs::Place(QStringView text) const
{
    static_assert(Covered[9] == u'9' && Covered[10] == u':', "the digits, then the colon");
    if (!m_usable || text.isEmpty())
        return std::nullopt;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    qreal x = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const int i = u >= u'0' && u <= u'9' ? u - u'0' : u == u':' ? 10 : -1;
        if (i < 0)
            return std::nullopt;
        glyphs.append(m_glyph[i]);
        positions.append(QPointF(x, 0));
        x += m_advance[i];
    }
    TPlaced placed;
    placed.Run.setRawFont(m_raw);
    placed.Run.setGlyphIndexes(glyphs);
    placed.Run.setPositions(positions);
    placed.Width = x;
    return placed;
}
