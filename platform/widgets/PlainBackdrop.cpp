#include "PlainBackdrop.h"

#include <QEvent>
#include <QImage>
#include <QTimer>
#include <QWidget>

TPlainBackdrop::TPlainBackdrop(QWidget* widget) : QObject(widget), m_widget(widget)
{
    widget->installEventFilter(this);
}

bool TPlainBackdrop::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::ParentChange:
    case QEvent::EnabledChange:
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::Move:
        CheckLater();
        break;
    default:
        break;
    }
    return false;
}

void TPlainBackdrop::CheckLater()
{
    if (m_checkPending)
        return;
    m_checkPending = true;
    QTimer::singleShot(0, this, &TPlainBackdrop::Check);
}

void TPlainBackdrop::Check()
{
    m_checkPending = false;
    const QColor before = m_colour;
    m_colour = m_widget->isVisible() ? PlainColourBehind() : QColor();
    // Qt counts a widget that fills its background with an opaque brush as opaque and
    // leaves what lies behind it unpainted. A skin's sheet sets the widget's background
    // brush (often to transparent) each time it is applied: the colour goes back in
    // after it.
    const QPalette::ColorRole role = m_widget->backgroundRole();
    if (m_colour.isValid() && m_widget->palette().brush(role) != QBrush(m_colour)) {
        QPalette backdrop = m_widget->palette();
        backdrop.setBrush(role, m_colour);
        m_widget->setPalette(backdrop);
    } else if (!m_colour.isValid() && m_widget->palette().brush(role) != QBrush(Qt::transparent)) {
        // See-through (another skin): no plain colour may stay in the palette, where a
        // skin's sheet that fills the widget's background itself (a widget it found
        // filling its background) would paint it.
        QPalette clear = m_widget->palette();
        clear.setBrush(role, Qt::transparent);
        m_widget->setPalette(clear);
    }
    if (m_widget->autoFillBackground() != m_colour.isValid())
        m_widget->setAutoFillBackground(m_colour.isValid());
    if (m_colour != before)
        m_widget->update();
}

QColor TPlainBackdrop::PlainColourBehind() const
{
    const QSize size = m_widget->size();
    if (size.isEmpty())
        return {};
    QList<QWidget*> ancestors;
    for (QWidget* w = m_widget->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        ancestors.prepend(w);
    if (ancestors.isEmpty())
        return {};
    QImage behind(size, QImage::Format_ARGB32_Premultiplied);
    behind.fill(Qt::transparent);
    for (QWidget* ancestor : ancestors) {
        const QRect under(m_widget->mapTo(ancestor, QPoint(0, 0)), size);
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
