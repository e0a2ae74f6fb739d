#pragma once
// A position bar that repaints only when its handle moves on the screen. A playing file
// moves the value five times a second, mostly by less than a pixel. A see-through
// slider's repaint also repaints every panel behind it (styled frames, titles), so when
// what lies behind the bar is one plain colour the bar paints that colour itself and
// counts as opaque: its repaints then stop at its own rectangle.
#include <QColor>
#include <QRect>
#include <QSlider>

class TTrackBar : public QSlider
{
    Q_OBJECT
public:
    explicit TTrackBar(QWidget* parent = nullptr);

    // The plain colour the bar paints behind itself; invalid while it is see-through.
    QColor backdrop() const { return m_backdrop; }

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    QRect HandleRect() const;
    // Looks again at what lies behind the bar, once the current events are through
    // (a new skin is applied to every widget first).
    void CheckBackdropLater();
    void CheckBackdrop();
    // What the bar's ancestors paint under it, each its own painting from the window
    // down; invalid unless every pixel is the same opaque colour.
    QColor PlainColourBehind() const;

    QRect m_paintedHandle; // where the last paint put the handle
    QColor m_backdrop;
    bool m_checkPending = false;
};
