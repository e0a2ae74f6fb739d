#pragma once
// The glyphs of a readout's characters (the digits and the colon), taken from its font
// once. A reading is placed from them without shaping its text again: for a clock or a
// play position that changes every second, shaping is most of what painting the reading
// costs. Covers a font only where each of these characters has a glyph of its own in the
// font itself (no fallback font); the readout checks the placing against the label's own
// painting before it uses it (TReadout).
#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>

#include <array>
#include <optional>

class TReadoutGlyphs
{
public:
    static constexpr char16_t Covered[] = u"0123456789:";

    explicit TReadoutGlyphs(const QFont& font);

    // Whether every character covered has a glyph of its own in the font.
    bool Usable() const { return m_usable; }
    qreal Ascent() const { return m_raw.ascent(); }
    qreal Descent() const { return m_raw.descent(); }

    // The reading's glyphs from the left end of its baseline, and its width; nothing when
    // the font is not usable or a character is not covered.
    struct TPlaced {
        QGlyphRun Run;
        qreal Width = 0;
    };
    std::optional<TPlaced> Place(QStringView text) const;

private:
    static constexpr int Count = int(std::size(Covered)) - 1;

    QRawFont m_raw;
    bool m_usable = false;
    std::array<quint32, Count> m_glyph{};
    std::array<qreal, Count> m_advance{};
};
