#include "Readout.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
// Counts the events of one type a widget receives.
class TEventCount : public QObject
{
public:
    TEventCount(QWidget* widget, QEvent::Type type) : m_type(type)
    {
        widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == m_type ? 1 : 0;
        return false;
    }

private:
    QEvent::Type m_type;
};
} // namespace

// A clock in a status bar and a play position on a styled panel: a new reading neither
// works out the bar's layout again nor repaints the panel behind, and the widest reading
// fits whole.
TEST(Readout, NewReadingRepaintsTheReadoutAlone)
{
    QWidget window;
    window.resize(400, 200);
    auto* panel = new QGroupBox("播放器一", &window);
    panel->setStyleSheet("QGroupBox { background-color: #e6edf4; border: 1px solid #8ba2ba; "
                         "border-radius: 4px; }");
    panel->setGeometry(10, 10, 380, 120);
    auto* position = new TReadout("000:00", panel);
    position->setGeometry(10, 66, 60, 20);
    position->setText("00:00");
    auto* bar = new QStatusBar(&window);
    bar->setStyleSheet("QStatusBar { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, "
                       "y2: 1, stop: 0 #34597f, stop: 1 #213d58); } "
                       "QStatusBar QLabel { padding: 0px 6px; }");
    bar->setGeometry(0, 170, 400, 30);
    auto* clock = new TReadout("00:00:00", bar);
    clock->setMinimumWidth(40);
    bar->addPermanentWidget(clock);
    clock->setText("04:01:46");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);

    EXPECT_EQ(position->size(), QSize(60, 20)); // as placed: room enough
    EXPECT_GE(clock->contentsRect().width(), clock->fontMetrics().horizontalAdvance("00:00:00"));

    TEventCount barLayouts(bar, QEvent::LayoutRequest);
    TEventCount panelPaints(panel, QEvent::Paint);
    TEventCount positionPaints(position, QEvent::Paint);
    for (const char* reading : {"04:01:47", "04:01:48", "23:59:59"}) {
        clock->setText(reading);
        position->setText(QString(reading).right(5));
        QTest::qWait(30);
    }
    EXPECT_EQ(barLayouts.count, 0);
    EXPECT_EQ(panelPaints.count, 0);
    EXPECT_GT(positionPaints.count, 0);
}
