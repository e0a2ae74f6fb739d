#pragma once
// A segmented level meter: 35 segments over the range 0..128, lime below 80, yellow
// from 80, red from 110, separated by black gaps. Vertical when taller than wide.
#include <QWidget>

class TLEDMeter : public QWidget
{
    Q_OBJECT
public:
    explicit TLEDMeter(QWidget* parent = nullptr);

    static constexpr int Segments = 35;
    static constexpr int Minimum = 0;
    static constexpr int Maximum = 128;
    static constexpr int YellowFrom = 80;
    static constexpr int RedFrom = 110;

    int position() const { return m_position; }
    // Clamped to the range; repaints only when the lit segments change.
    void setPosition(int position);
    // How many segments the position lights.
    int litSegments() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_position = 0;
};
