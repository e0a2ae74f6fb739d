#include "Readout.h"

#include "PlainBackdrop.h"

#include <QEvent>
#include <QFontMetrics>

TReadout::TReadout(const QString& widest, QWidget* parent) : QLabel(parent), m_widest(widest)
{
    new TPlainBackdrop(this);
}

void TReadout::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (!m_placed.isEmpty() &&
        (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        FixSize();
}

void TReadout::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    FixSize();
}

void TReadout::FixSize()
{
    if (m_placed.isEmpty())
        m_placed = size();
    const QMargins margins = contentsMargins();
    const QSize text = fontMetrics().size(Qt::TextSingleLine, m_widest);
    const QSize needed(text.width() + margins.left() + margins.right() + 2 * margin(),
                       text.height() + margins.top() + margins.bottom() + 2 * margin());
    const QSize fixed = m_placed.expandedTo(needed);
    // A widget of fixed size leaves its parent's layout alone when its text changes.
    if (minimumSize() != fixed || maximumSize() != fixed)
        setFixedSize(fixed);
}
