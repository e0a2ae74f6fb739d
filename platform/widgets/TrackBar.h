#pragma once
// A position bar that costs little to keep up to date. A playing file moves the value
// five times a second, mostly by less than a pixel: the bar repaints only when its handle
// moves on the screen. A styled slider is dear to paint (rounded groove, filled part,
// rounded handle), so the bar paints itself from three renderings kept aside: with the
// handle at either end (the filled part left of the handle comes from the one, the empty
// part right of it from the other) and with the handle in the middle (the handle itself).
// The renderings are made again when the bar's size, state or skin changes, and are used
// only after a rendering put together this way has matched the slider's own; near the ends
// of the groove, on a see-through bar and for any look that does not match, the slider
// paints as usual. On a plain panel the bar paints the panel's colour behind itself
// (TPlainBackdrop).
#include <QColor>
#include <QImage>
#include <QRect>
#include <QSlider>
#include <QStyle>

class QStyleOptionSlider;
class TPlainBackdrop;

class TTrackBar : public QSlider
{
    Q_OBJECT
public:
    explicit TTrackBar(QWidget* parent = nullptr);

    // The plain colour the bar paints behind itself; invalid while it is see-through.
    QColor backdrop() const;
    // Whether the bar's current look is painted from the kept renderings.
    bool paintsFromRenderings() const { return m_renderings.Usable; }

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The option the slider paints with, its handle at the given position.
    QStyleOptionSlider PaintOption(int position) const;
    QRect HandleRect(const QStyleOptionSlider& option) const;
    // Where the handle is at a position: reckoned from the kept renderings while they
    // stand, else asked of the style.
    QRect HandleAt(int position) const;
    // The handle's left edge at a position, from its places at the two ends.
    int ReckonedLeft(int position) const;
    // Whether the renderings were made for the bar's size, skin and range (what places
    // the handle); its state and palette change only how it looks.
    bool RenderingsPlaceHandle() const;
    QImage Render(const QStyleOptionSlider& option) const;
    // With the handle at handle, from the kept renderings.
    void PaintFromRenderings(QPainter& painter, const QRect& handle) const;
    // Whether the kept renderings can paint the bar with its handle at handle (made
    // again first if the bar's look changed).
    bool RenderingsFit(const QStyleOptionSlider& option, const QRect& handle);
    void MakeRenderings(const QStyleOptionSlider& option);
    bool Inside(const QRect& handle) const;

    struct TRenderings {
        // What the renderings were made for.
        QSize Size;
        QStyle::State State;
        QStyle::SubControls Active;
        qint64 Palette = 0;
        int Skin = -1;
        int Minimum = 0;
        int Maximum = 0;
        bool UpsideDown = false;
        bool Usable = false;
        QImage Low, High, Middle; // the handle at the left end, the right end, the middle
        QRect LowHandle, HighHandle, MiddleHandle;
        int EndRoom = 0; // pixels at each end of the groove left to the slider itself
    };

    TPlainBackdrop* m_backdrop;
    QRect m_paintedHandle; // where the last paint put the handle
    int m_skin = 0;        // counts the bar's restylings
    TRenderings m_renderings;
};
