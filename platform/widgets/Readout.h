#pragma once
// A label for a reading that changes every second or so (a clock, a play position). A
// plain label asks its parent's layout to be worked out again at every new text, and a
// see-through one repaints the panel behind it: the readout keeps the size of the widest
// reading it is made for (so a new reading repaints the readout alone) and on a plain
// panel paints the panel's colour behind itself.
#include <QLabel>

class TReadout : public QLabel
{
    Q_OBJECT
public:
    // widest: a reading at least as wide as any it will show, such as "00:00".
    explicit TReadout(const QString& widest, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // At least the size the readout was first laid out or placed at, and room for the
    // widest reading in the current font and margins.
    void FixSize();

    QString m_widest;
    QSize m_placed; // the size before the first fix; empty until then
};
