#include "Readout.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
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

// A reading of digits and colons is painted from glyphs kept aside: it looks exactly as
// the label paints it, in the fonts, sizes, alignments and backgrounds readouts meet, and
// other text is left to the label.
TEST(Readout, AReadingLooksAsTheLabelPaintsIt)
{
    const QString sans = "QWidget { font-family: \"WenQuanYi Micro Hei\"; }";
    const QString panel = "QWidget { font-family: \"WenQuanYi Micro Hei\"; background-color: "
                          "#e6edf4; } QLabel { color: #1d3a57; }";
    const QString gradient = "QWidget { background-color: qlineargradient(x1: 0, y1: 0, x2: 0, "
                             "y2: 1, stop: 0 #34597f, stop: 1 #213d58); color: white; }";
    struct TCase {
        const char* name;
        QString sheet;
        QFont font;
        Qt::Alignment align;
        QString widest;
        QStringList readings;
        bool fromGlyphs;
        bool enabled = true;
    };
    const QFont large("DejaVu Sans", 17, QFont::Bold);
    const QFont mono("WenQuanYi Micro Hei Mono", 9);
    // clang-format off
    const TCase cases[] = {
        {"a play position on a plain panel", panel, QFont(), Qt::AlignLeft | Qt::AlignVCenter,
         "000:00", {"00:00", "01:17", "59:48", "123:45"}, true},
        {"the clock on a gradient", gradient, QFont(), Qt::AlignCenter,
         "00:00:00", {"04:01:46", "23:59:59", "10:10:10"}, true},
        {"large, right-aligned, at the bottom", sans, large, Qt::AlignRight | Qt::AlignBottom,
         "00:00:00", {"12:34:56", "07:08:09"}, true},
        {"a fixed-pitch face", sans, mono, Qt::AlignHCenter | Qt::AlignTop,
         "000:00", {"00:00", "17:71"}, true},
        {"disabled, in a padded frame",
         panel + " QLabel { padding: 0px 6px; border: 1px solid #8ba2ba; }", QFont(), Qt::AlignCenter,
         "000:00", {"00:00", "45:06"}, true, false},
        {"text other than digits", panel, QFont(), Qt::AlignLeft | Qt::AlignVCenter,
         "000:00", {"--:--", "播放", ""}, false},
    };
    // clang-format on
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setStyleSheet(c.sheet);
        window.resize(320, 120);
        auto* readout = new TReadout(c.widest, &window);
        auto* twin = new QLabel(&window);
        for (QLabel* label : {static_cast<QLabel*>(readout), twin}) {
            if (c.font != QFont())
                label->setFont(c.font);
            label->setAlignment(c.align);
            label->setEnabled(c.enabled);
        }
        readout->setGeometry(10, 10, 150, 40);
        twin->setGeometry(10, 60, 150, 40);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(30);
        // The twin as the readout is laid out and filled (its plain backdrop).
        twin->resize(readout->size());
        twin->setPalette(readout->palette());
        twin->setAutoFillBackground(readout->autoFillBackground());
        for (const QString& reading : c.readings) {
            readout->setText(reading);
            twin->setText(reading);
            EXPECT_EQ(readout->paintsFromGlyphs(), c.fromGlyphs) << reading.toStdString();
            EXPECT_EQ(readout->grab().toImage(), twin->grab().toImage()) << reading.toStdString();
        }
    }
}
