#include "TrackBar.h"

#include <QEvent>
#include <QImage>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

TTrackBar::TTrackBar(QWidget* parent) : QSlider(parent) {}

QRect TTrackBar::HandleRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void TTrackBar::sliderChange(SliderChange change)
{
    if (change == SliderValueChange && !isSliderDown() && HandleRect() == m_paintedHandle)
        return;
    QSlider::sliderChange(change);
}

void TTrackBar::paintEvent(QPaintEvent* event)
{
    m_paintedHandle = HandleRect();
    QSlider::paintEvent(event);
}

void TTrackBar::changeEvent(QEvent* event)
{
    QSlider::changeEvent(event);
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::ParentChange:
    case QEvent::EnabledChange:
        CheckBackdropLater();
        break;
    default:
        break;
    }
}

void TTrackBar::showEvent(QShowEvent* event)
{
    QSlider::showEvent(event);
    CheckBackdropLater();
}

void TTrackBar::resizeEvent(QResizeEvent* event)
{
    QSlider::resizeEvent(event);
    CheckBackdropLater();
}

void TTrackBar::moveEvent(QMoveEvent* event)
{
    QSlider::moveEvent(event);
    CheckBackdropLater();
}

void TTrackBar::CheckBackdropLater()
{
    if (m_checkPending)
        return;
    m_checkPending = true;
    QTimer::singleShot(0, this, &TTrackBar::CheckBackdrop);
}

void TTrackBar::CheckBackdrop()
{
    m_checkPending = false;
    const QColor before = m_backdrop;
    m_backdrop = isVisible() ? PlainColourBehind() : QColor();
    // Qt counts a widget that fills its background with an opaque brush as opaque and
    // leaves what lies behind it unpainted. A skin's sheet sets the slider's background
    // brush (often to transparent) each time it is applied: the backdrop goes back in
    // after it.
    if (m_backdrop.isValid() && palette().brush(backgroundRole()) != QBrush(m_backdrop)) {
        QPalette backdrop = palette();
        backdrop.setBrush(backgroundRole(), m_backdrop);
        setPalette(backdrop);
    }
    if (autoFillBackground() != m_backdrop.isValid())
        setAutoFillBackground(m_backdrop.isValid());
    if (m_backdrop != before)
        update();
}

QColor TTrackBar::PlainColourBehind() const
{
    if (width() <= 0 || height() <= 0)
        return {};
    QList<QWidget*> ancestors;
    for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        ancestors.prepend(w);
    if (ancestors.isEmpty())
        return {};
    QImage behind(size(), QImage::Format_ARGB32_Premultiplied);
    behind.fill(Qt::transparent);
    for (QWidget* ancestor : ancestors) {
        const QRect under(mapTo(ancestor, QPoint(0, 0)), size());
        ancestor->render(&behind, QPoint(), QRegion(under),
                         ancestor->isWindow() ? QWidget::DrawWindowBackground
                                              : QWidget::RenderFlags());
    }
    const QRgb first = behind.pixel(0, 0);
    if (qAlpha(first) != 255)
        return {};
    for (int y = 0; y < behind.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(behind.constScanLine(y));
        for (int x = 0; x < behind.width(); ++x)
            if (line[x] != first)
                return {};
    }
    return QColor::fromRgb(first);
}
