/*
 * An event filter installed on an edit handles Enter and the arrow keys. Enter presses the given
 * button, or moves on when there is none. Down moves the focus on and Up moves it back. The
 * targets are held through QPointer, so a deleted target counts as missing and its key does
 * nothing.
 */
#include "EditKeys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPointer>

namespace
{
// Parented to the edit, so the filter is freed together with it.
class TEditKeys : public QObject
{
public:
    TEditKeys(QWidget* edit, QWidget* up, QWidget* down, QAbstractButton* enterPresses)
        : QObject(edit), m_up(up), m_down(down), m_enter(enterPresses)
    {
    }

protected:
    // Only key presses are handled; every other event passes through unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A button takes priority over moving down, so the edit's down target is used by the
            // Down key only.
            if (m_enter)
                m_enter->click();
            else if (m_down)
                m_down->setFocus(Qt::TabFocusReason);
            // The key is consumed even when there is no target, so the edit never receives Enter.
            return true;
        case Qt::Key_Down:
            if (m_down)
                m_down->setFocus(Qt::TabFocusReason);
            return true;
        case Qt::Key_Up:
            if (m_up)
                m_up->setFocus(Qt::BacktabFocusReason);
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    QPointer<QWidget> m_up;
    QPointer<QWidget> m_down;
    QPointer<QAbstractButton> m_enter;
};
} // namespace

void SetEditKeys(QWidget* edit, QWidget* up, QWidget* down, QAbstractButton* enterPresses)
{
    // SetEditKeys can be called once per edit; a second call would install a second filter beside
    // the first.
    edit->installEventFilter(new TEditKeys(edit, up, down, enterPresses));
}
