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

// The bar painted from its kept renderings looks exactly as the slider paints itself, at
// the ends, in the middle and between; a look that cannot be put together that way (a
// filled part shaded along its length) is painted by the slider itself.
TEST(TrackBar, LooksAsTheSliderPaintsItself)
{
    const QString rounded =
        "QSlider::groove:horizontal { height: 6px; background-color: #b7c6d6; "
        "border: 1px solid #7f98b2; border-radius: 3px; } "
        "QSlider::sub-page:horizontal { background-color: #2b63a3; border: 1px solid #1d4676; "
        "border-radius: 3px; } "
        "QSlider::handle:horizontal { width: 12px; margin: -5px 0px; border-radius: 6px; "
        "border: 1px solid #1d4676; background-color: qlineargradient(x1: 0, y1: 0, x2: 0, "
        "y2: 1, stop: 0 #ffffff, stop: 1 #c5d2df); }";
    const QString shaded = rounded + " QSlider::sub-page:horizontal { background-color: "
                                     "qlineargradient(x1: 0, y1: 0, x2: 1, y2: 0, stop: 0 "
                                     "#000000, stop: 1 #ffffff); }";
    struct Case {
        const char* name;
        QString sheet;
        bool fromRenderings;
    };
    for (const Case& c : {Case{"rounded", rounded, true}, Case{"shaded", shaded, false}}) {
        SCOPED_TRACE(c.name);
        TPanel form("QGroupBox { background-color: #e6edf4; } " + c.sheet);
        auto* plain = new QSlider(Qt::Horizontal, form.panel);
        plain->setRange(0, 1000);
        plain->setGeometry(6, 120, 294, 20);
        plain->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.bar->backdrop().isValid(); }));
        for (const int value : {0, 1, 20, 300, 500, 731, 990, 1000}) {
            SCOPED_TRACE(value);
            form.bar->setValue(value);
            plain->setValue(value);
            QTest::qWait(20);
            const QImage shown = form.window.grab().toImage();
            EXPECT_EQ(shown.copy(QRect(form.bar->mapTo(&form.window, QPoint()), form.bar->size())),
                      shown.copy(QRect(plain->mapTo(&form.window, QPoint()), plain->size())));
        }
        EXPECT_EQ(form.bar->paintsFromRenderings(), c.fromRenderings);
    }
}
