#pragma once
// A label for a reading that changes every second or so (a clock, a play position). A
// plain label asks its parent's layout to be worked out again at every new text, and a
// see-through one repaints the panel behind it: the readout keeps the size of the widest
// reading it is made for (so a new reading repaints the readout alone) and on a plain
// panel paints the panel's colour behind itself. A reading of digits and colons is painted
// from glyphs taken from the font once (TReadoutGlyphs) instead of being shaped again at
// every paint, once that painting has matched the label's own for readings of its form in
// the readout's current font, size and skin; anything else the label paints as usual.
#include "ReadoutGlyphs.h"

#include <QFont>
#include <QHash>
#include <QLabel>
#include <QRect>

#include <optional>

class TReadout : public QLabel
{
    Q_OBJECT
public:
    // widest: a reading at least as wide as any it will show, such as "00:00".
    explicit TReadout(const QString& widest, QWidget* parent = nullptr);

    // Whether the current reading is painted from the kept glyphs.
    bool paintsFromGlyphs();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Where and how the label paints plain text (its layout rect; alignment and direction).
    QRect TextRect() const;
    int TextFlags() const;
    // The reading painted as the label paints plain text, or from the kept glyphs in the
    // checked look (false when they do not cover it); each on a painter of the caller's
    // that paints nothing after it.
    void PaintLabelText(QPainter& painter, const QString& text) const;
    bool PaintGlyphText(QPainter& painter, const QString& text) const;
    // Whether the reading may be painted from the kept glyphs: the label would paint it
    // as one line of plain text, and readings of its form painted both ways have matched
    // in the current look (the glyphs taken again when it changes).
    bool GlyphsFit(const QString& text);
    bool MatchesLabel(const QString& form) const;

    // At least the size the readout was first laid out or placed at, and room for the
    // widest reading in the current font and margins.
    void FixSize();

    QString m_widest;
    QSize m_placed; // the size before the first fix; empty until then

    // The look the glyphs and the checked forms were taken in.
    struct TLook {
        QFont Font;
        QRect Rect;
        int Flags = 0;
        int Skin = -1;
        qreal Ratio = 0;
        bool Enabled = true; // a style may etch a disabled label's text
        bool operator==(const TLook&) const = default;
    };
    TLook m_look;
    int m_skin = 0; // counts the readout's restylings
    std::optional<TReadoutGlyphs> m_glyphs;
    QHash<QString, bool> m_forms; // a reading's form (its digits as 0): matched the label
};
