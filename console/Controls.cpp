/*
 * Builds the window's labels and buttons on top of MakeControl, which names, parents and places
 * each one. The buttons carry their number in the dynamic property "Tag", which the click handlers
 * use to tell them apart.
 */
#include "Controls.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

QLabel* MakeLabel(QWidget* parent, const QString& name, QRect geometry, const QString& text,
                  Qt::Alignment align)
{
    auto* label = MakeControl<QLabel>(parent, name, geometry);
    label->setText(text);
    label->setAlignment(align);
    return label;
}

QToolButton* MakeTransportButton(QWidget* parent, const QString& name, int tag,
                                 QStyle::StandardPixmap icon, const QString& hint, QRect geometry)
{
    auto* button = MakeControl<QToolButton>(parent, name, geometry);
    // The icon comes from the button's own style, so it matches the style in use.
    button->setIcon(button->style()->standardIcon(icon));
    button->setToolTip(hint);
    button->setProperty("Tag", tag);
    return button;
}

QPushButton* MakeListButton(QWidget* parent, const QString& name, int tag, const QString& caption,
                            QRect geometry)
{
    auto* button = MakeControl<QPushButton>(parent, name, geometry);
    button->setText(caption);
    button->setProperty("Tag", tag);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
