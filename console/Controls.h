#pragma once
// Making the window's controls: each gets its design name and its place.
#include <QRect>
#include <QString>
#include <QStyle>
#include <QWidget>
#include <utility>

class QLabel;
class QPushButton;
class QToolButton;

// Arguments after the place go to the control's constructor, before its parent.
template <typename T, typename... Args>
T* MakeControl(QWidget* parent, const QString& name, QRect geometry, Args&&... args)
{
    auto* control = new T(std::forward<Args>(args)..., parent);
    control->setObjectName(name);
    control->setGeometry(geometry);
    return control;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, QRect geometry, const QString& text,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
// One of the five transport buttons (Tags 1 play … 5 next): an icon with a hint.
QToolButton* MakeTransportButton(QWidget* parent, const QString& name, int tag,
                                 QStyle::StandardPixmap icon, const QString& hint, QRect geometry);
// A list's up/down or mode button, which never takes the focus from the list.
QPushButton* MakeListButton(QWidget* parent, const QString& name, int tag, const QString& caption,
                            QRect geometry);
