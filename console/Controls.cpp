#include "Controls.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

QLabel* MakeLabel(QWidget* owner, QWidget* parent, const QString& name, QRect geometry,
                  const QString& text, Qt::Alignment align)
{
    auto* label = MakeControl<QLabel>(owner, parent, name, geometry);
    label->setText(text);
    label->setAlignment(align);
    return label;
}

QToolButton* MakeTransportButton(QWidget* owner, QWidget* parent, const QString& name, int tag,
                                 QStyle::StandardPixmap icon, const QString& hint, QRect geometry)
{
    auto* button = MakeControl<QToolButton>(owner, parent, name, geometry);
    button->setIcon(button->style()->standardIcon(icon));
    button->setToolTip(hint);
    button->setProperty("Tag", tag);
    return button;
}

QPushButton* MakeListButton(QWidget* owner, QWidget* parent, const QString& name, int tag,
                            const QString& caption, QRect geometry)
{
    auto* button = MakeControl<QPushButton>(owner, parent, name, geometry);
    button->setText(caption);
    button->setProperty("Tag", tag);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
