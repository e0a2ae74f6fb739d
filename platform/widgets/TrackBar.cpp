#include "TrackBar.h"

#include "PlainBackdrop.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionSlider>

namespace
{
// Columns either side of the handle taken with it, for anti-aliased edges.
constexpr int HandlePad = 2;
} // namespace

TTrackBar::TTrackBar(QWidget* parent) : QSlider(parent), m_backdrop(new TPlainBackdrop(this)) {}

QColor TTrackBar::backdrop() const
{
    return m_backdrop->Colour();
}

QStyleOptionSlider TTrackBar::PaintOption(int position) const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    option.sliderPosition = position;
    option.sliderValue = position;
    return option;
}

QRect TTrackBar::HandleRect(const QStyleOptionSlider& option) const
{
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void TTrackBar::sliderChange(SliderChange change)
{
    if (change == SliderValueChange && !isSliderDown() &&
        HandleAt(sliderPosition()) == m_paintedHandle)
        return;
    QSlider::sliderChange(change);
}

QRect TTrackBar::HandleAt(int position) const
{
    // Asking the style costs more than the bar's painting: while the kept renderings
    // stand, the handle's place follows from its places at the ends.
    const TRenderings& r = m_renderings;
    if (r.Usable && RenderingsPlaceHandle())
        return r.MiddleHandle.translated(ReckonedLeft(position) - r.MiddleHandle.left(), 0);
    return HandleRect(PaintOption(position));
}

bool TTrackBar::RenderingsPlaceHandle() const
{
    const TRenderings& r = m_renderings;
    return r.Size == size() && r.Skin == m_skin && r.Minimum == minimum() &&
           r.Maximum == maximum();
}

int TTrackBar::ReckonedLeft(int position) const
{
    const TRenderings& r = m_renderings;
    return r.LowHandle.left() +
           QStyle::sliderPositionFromValue(r.Minimum, r.Maximum, position,
                                           r.HighHandle.left() - r.LowHandle.left(), r.UpsideDown);
}

void TTrackBar::changeEvent(QEvent* event)
{
    QSlider::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::LayoutDirectionChange)
        ++m_skin;
}

void TTrackBar::paintEvent(QPaintEvent* event)
{
    const QStyleOptionSlider option = PaintOption(sliderPosition());
    m_paintedHandle = HandleRect(option);
    if (!RenderingsFit(option, m_paintedHandle)) {
        QSlider::paintEvent(event);
        return;
    }
    QPainter painter(this);
    PaintFromRenderings(painter, m_paintedHandle);
}

QImage TTrackBar::Render(const QStyleOptionSlider& option) const
{
    // On the bar's own backdrop, as the screen has it before the slider paints.
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(backdrop());
    QPainter painter(&image);
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
    return image;
}

void TTrackBar::PaintFromRenderings(QPainter& painter, const QRect& handle) const
{
    const TRenderings& r = m_renderings;
    const int h = height();
    const int left = handle.left() - HandlePad;
    const int right = handle.right() + HandlePad;
    painter.drawImage(QRect(0, 0, left, h), r.High, QRect(0, 0, left, h));
    painter.drawImage(QRect(right + 1, 0, width() - right - 1, h), r.Low,
                      QRect(right + 1, 0, width() - right - 1, h));
    const int shift = r.MiddleHandle.left() - handle.left();
    painter.drawImage(QRect(left, 0, right - left + 1, h), r.Middle,
                      QRect(left + shift, 0, right - left + 1, h));
}

bool TTrackBar::Inside(const QRect& handle) const
{
    const TRenderings& r = m_renderings;
    return handle.size() == r.MiddleHandle.size() && handle.top() == r.MiddleHandle.top() &&
           handle.left() - HandlePad >= r.LowHandle.left() + r.EndRoom &&
           handle.right() + HandlePad <= r.HighHandle.right() - r.EndRoom;
}

bool TTrackBar::RenderingsFit(const QStyleOptionSlider& option, const QRect& handle)
{
    const TRenderings& r = m_renderings;
    const bool current = RenderingsPlaceHandle() && r.State == option.state &&
                         r.Active == option.activeSubControls &&
                         r.Palette == palette().cacheKey();
    if (!current)
        MakeRenderings(option);
    return m_renderings.Usable && Inside(handle);
}

void TTrackBar::MakeRenderings(const QStyleOptionSlider& option)
{
    TRenderings& r = m_renderings;
    r = TRenderings{};
    r.Size = size();
    r.State = option.state;
    r.Active = option.activeSubControls;
    r.Palette = palette().cacheKey();
    r.Skin = m_skin;
    r.Minimum = minimum();
    r.Maximum = maximum();
    r.UpsideDown = option.upsideDown;
    // Painted as kept only on a plain backdrop (on a see-through bar the panel behind is
    // repainted anyway, and a rendering laid over it rounds its edges differently), where
    // one screen pixel is one image pixel, along a plain horizontal groove.
    if (!backdrop().isValid() || orientation() != Qt::Horizontal || tickPosition() != NoTicks ||
        devicePixelRatioF() != 1.0 || size().isEmpty() || maximum() <= minimum())
        return;
    auto at = [&](int position) {
        QStyleOptionSlider o = option;
        o.sliderPosition = position;
        o.sliderValue = position;
        return o;
    };
    const int middle = minimum() + (maximum() - minimum()) / 2;
    r.Low = Render(at(minimum()));
    r.LowHandle = HandleRect(at(minimum()));
    r.High = Render(at(maximum()));
    r.HighHandle = HandleRect(at(maximum()));
    if (r.LowHandle.left() > r.HighHandle.left()) { // drawn right to left
        std::swap(r.Low, r.High);
        std::swap(r.LowHandle, r.HighHandle);
    }
    r.Middle = Render(at(middle));
    r.MiddleHandle = HandleRect(at(middle));
    // The groove's rounded ends lie within its height of its ends.
    r.EndRoom =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this).height();
    if (!Inside(r.MiddleHandle))
        return;
    // Put together at two other places, it must look as the slider itself paints it.
    for (const int position : {minimum() + (maximum() - minimum()) * 3 / 10,
                               minimum() + (maximum() - minimum()) * 7 / 10}) {
        const QRect handle = HandleRect(at(position));
        if (!Inside(handle) || handle.left() != ReckonedLeft(position))
            return;
        QImage together(size(), QImage::Format_ARGB32_Premultiplied);
        together.fill(backdrop());
        {
            QPainter painter(&together);
            PaintFromRenderings(painter, handle);
        }
        if (together != Render(at(position)))
            return;
    }
    r.Usable = true;
}
