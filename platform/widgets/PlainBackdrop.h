#pragma once
// What a see-through widget on a styled panel costs: each of its repaints also repaints
// every panel behind it (styled frames, rounded borders, titles). When what lies behind
// the widget is one plain colour, the widget is given that colour as its own background
// and counts as opaque: its repaints then stop at its own rectangle. Behind a gradient or
// a picture it stays see-through. Looked at again whenever the widget moves, is resized,
// shown, enabled or restyled (a new skin reaches every widget before the look).
#include <QColor>
#include <QObject>

class QWidget;

class TPlainBackdrop : public QObject
{
    Q_OBJECT
public:
    // Owned by the widget.
    explicit TPlainBackdrop(QWidget* widget);

    // The plain colour painted behind the widget; invalid while it is see-through.
    QColor Colour() const { return m_colour; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Once the current events are through.
    void CheckLater();
    void Check();
    // What the widget's ancestors paint under it, each its own painting from the window
    // down; invalid unless every pixel is the same opaque colour.
    QColor PlainColourBehind() const;

    QWidget* m_widget;
    QColor m_colour;
    bool m_checkPending = false;
};
