#include "Readout.h"

#include "PlainBackdrop.h"

#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

TReadout::TReadout(const QString& widest, QWidget* parent) : QLabel(parent), m_widest(widest)
{
    new TPlainBackdrop(this);
}

void TReadout::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::StyleChange)
        ++m_skin;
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

QRect TReadout::TextRect() const
{
    // The label's layout rect for plain text: inside its margin, and inside its indent,
    // which with a frame and no indent set is half an x less the margin.
    const int m = margin();
    QRect r = contentsRect().adjusted(m, m, -m, -m);
    int in = indent();
    if (in < 0 && frameWidth() != 0)
        in = fontMetrics().horizontalAdvance(u'x') / 2 - m;
    if (in > 0) {
        const int align = TextFlags();
        if (align & Qt::AlignLeft)
            r.setLeft(r.left() + in);
        if (align & Qt::AlignRight)
            r.setRight(r.right() - in);
        if (align & Qt::AlignTop)
            r.setTop(r.top() + in);
        if (align & Qt::AlignBottom)
            r.setBottom(r.bottom() - in);
    }
    return r;
}

int TReadout::TextFlags() const
{
    // Digits and colons run left to right.
    return int(QStyle::visualAlignment(Qt::LeftToRight, alignment())) | Qt::TextForceLeftToRight;
}

void TReadout::PaintLabelText(QPainter& painter, const QString& text) const
{
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, TextRect(), TextFlags(), option.palette, isEnabled(), text,
                          foregroundRole());
}

bool TReadout::PaintGlyphText(QPainter& painter, const QString& text) const
{
    const auto placed = m_glyphs ? m_glyphs->Place(text) : std::nullopt;
    if (!placed)
        return false;
    // Placed in the rect the glyphs were checked in (GlyphsFit has just looked) as the
    // painter places a line of text there: the line's top at the alignment's offset, the
    // glyphs on its baseline.
    const QRect r = m_look.Rect;
    const int flags = m_look.Flags;
    const qreal height = m_glyphs->Ascent() + m_glyphs->Descent();
    qreal x = 0;
    qreal y = 0;
    if (flags & Qt::AlignBottom)
        y = r.height() - height;
    else if (flags & Qt::AlignVCenter)
        y = (r.height() - height) / 2;
    if (flags & Qt::AlignRight)
        x = r.width() - placed->Width;
    else if (flags & Qt::AlignHCenter)
        x = (r.width() - placed->Width) / 2;
    // The painter is the caller's own, ended after the reading: its pen and clip are set
    // for the reading alone, not put back.
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(QPen(option.palette.brush(foregroundRole()), painter.pen().widthF()));
    if (!QRectF(r).contains(QRectF(r.x() + x, r.y() + y, placed->Width, height)))
        painter.setClipRect(r, Qt::IntersectClip);
    painter.drawGlyphRun(QPointF(r.x() + x, r.y() + y + m_glyphs->Ascent()), placed->Run);
    return true;
}

bool TReadout::MatchesLabel(const QString& form) const
{
    const qreal ratio = devicePixelRatioF();
    QImage label((QSizeF(size()) * ratio).toSize(), QImage::Format_RGB32);
    label.setDevicePixelRatio(ratio);
    QImage glyphs = label;
    QColor ground = palette().color(backgroundRole());
    ground.setAlpha(255);
    // Readings of the form with every digit in every place.
    for (int shift = 0; shift < 10; ++shift) {
        QString reading = form;
        int place = 0;
        for (QChar& c : reading)
            if (c == u'0')
                c = QChar(u'0' + (place++ + shift) % 10);
        label.fill(ground);
        glyphs.fill(ground);
        QPainter byLabel(&label);
        byLabel.setFont(font());
        PaintLabelText(byLabel, reading);
        byLabel.end();
        QPainter byGlyphs(&glyphs);
        byGlyphs.setFont(font());
        const bool painted = PaintGlyphText(byGlyphs, reading);
        byGlyphs.end();
        if (!painted || label != glyphs)
            return false;
    }
    return true;
}

bool TReadout::GlyphsFit(const QString& text)
{
    // What the label paints as plain text in its rect: no wrapping, selection or rich text.
    if (text.isEmpty() || wordWrap() || textFormat() == Qt::RichText ||
        (textInteractionFlags() &
         (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable)))
        return false;
    const TLook look{font(), TextRect(), TextFlags(), m_skin, devicePixelRatioF(), isEnabled()};
    if (!(look == m_look) || !m_glyphs) {
        m_look = look;
        m_glyphs.emplace(font());
        m_forms.clear();
    }
    if (!m_glyphs->Usable())
        return false;
    QString form = text;
    for (QChar& c : form)
        if (c >= u'1' && c <= u'9')
            c = u'0';
    auto known = m_forms.constFind(form);
    if (known == m_forms.constEnd()) {
        // A readout shows a few forms; one given other texts keeps no record of each.
        if (m_forms.size() >= 16)
            m_forms.clear();
        known = m_forms.insert(form, MatchesLabel(form));
    }
    return *known;
}

bool TReadout::paintsFromGlyphs()
{
    return GlyphsFit(text());
}

void TReadout::paintEvent(QPaintEvent* event)
{
    const QString reading = text();
    if (!GlyphsFit(reading)) {
        QLabel::paintEvent(event);
        return;
    }
    // A form that fits was painted from the glyphs when it was checked: this reading is too.
    QPainter painter(this);
    drawFrame(&painter);
    PaintGlyphText(painter, reading);
}
