#include "TrackBar.h"

#include <QGroupBox>
#include <QTest>
#include <gtest/gtest.h>

namespace
{
// Counts the paint events a widget receives.
class TPaintCount : public QObject
{
public:
    explicit TPaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// A styled panel with a 1000-step bar 294 pixels wide, as on a player's panel.
struct TPanel {
    explicit TPanel(const QString& panelStyle)
    {
        window.resize(400, 200);
        panel = new QGroupBox("播放器一", &window);
        // As the skins do: a see-through slider on a styled panel.
        panel->setStyleSheet("QSlider { background: transparent; } " + panelStyle);
        panel->setGeometry(10, 10, 380, 180);
        bar = new TTrackBar(panel);
        bar->setOrientation(Qt::Horizontal);
        bar->setRange(0, 1000);
        bar->setGeometry(6, 88, 294, 20);
        window.show();
    }
    // Whether what the operator sees at the bar's empty end and just beside it is the same.
    bool Seamless()
    {
        const QImage shown = window.grab().toImage();
        const QPoint barEnd = bar->mapTo(&window, QPoint(bar->width() - 1, 0));
        return shown.pixel(barEnd) == shown.pixel(barEnd + QPoint(1, 0));
    }
    QWidget window;
    QGroupBox* panel = nullptr;
    TTrackBar* bar = nullptr;
};
} // namespace

// On a plain panel the bar paints the panel's colour itself, so that its repaints stop at
// its own rectangle; on a gradient it stays see-through and the panel shows through. In
// both the bar repaints only when its handle moves, and looks the same as a plain slider.
TEST(TrackBar, RepaintsOnlyItselfAndOnlyWhenTheHandleMoves)
{
    struct Case {
        const char* name;
        QString style;
        QColor backdrop;
    };
    const Case cases[] = {
        {"plain", "QGroupBox { background-color: #e6edf4; border: 1px solid #8ba2ba; "
                  "border-radius: 4px; }",
         QColor("#e6edf4")},
        {"gradient", "QGroupBox { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, "
                     "stop: 0 #202020, stop: 1 #e0e0e0); }",
         QColor()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPanel form(c.style);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.bar->backdrop() == c.backdrop; }))
            << qPrintable(form.bar->backdrop().name());
        QTest::qWait(50);

        EXPECT_TRUE(form.Seamless());

        TPaintCount barPaints(form.bar);
        TPaintCount panelPaints(form.panel);
        form.bar->setValue(1); // a fraction of a pixel
        QTest::qWait(50);
        EXPECT_EQ(barPaints.count, 0);
        form.bar->setValue(500);
        ASSERT_TRUE(QTest::qWaitFor([&] { return barPaints.count > 0; }));
        QTest::qWait(50);
        if (c.backdrop.isValid())
            EXPECT_EQ(panelPaints.count, 0);
        else
            EXPECT_GT(panelPaints.count, 0);
    }
}

// A new skin is looked at again: a gradient in place of a plain colour makes the bar
// see-through.
TEST(TrackBar, FollowsAChangedSkin)
{
    TPanel form("QGroupBox { background-color: #33363b; }");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.bar->backdrop().isValid(); }));
    EXPECT_TRUE(form.Seamless());
    form.panel->setStyleSheet("QSlider { background: transparent; } "
                              "QGroupBox { background-color: qlineargradient(x1: 0, y1: 0, "
                              "x2: 0, y2: 1, stop: 0 #202020, stop: 1 #e0e0e0); }");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.bar->backdrop().isValid(); }));
    EXPECT_FALSE(form.bar->autoFillBackground());
    EXPECT_TRUE(form.Seamless());
    form.panel->setStyleSheet("QSlider { background: transparent; } "
                              "QGroupBox { background-color: #ffffff; border: 1px solid #d0d5da; }");
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.bar->backdrop() == QColor("#ffffff"); }));
    EXPECT_TRUE(form.Seamless());
}
