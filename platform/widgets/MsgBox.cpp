/*
 * Sends every message to the hook, when one is set, or else to a QMessageBox with the icon mapped
 * and the buttons relabelled in Chinese. ShowMessageBox() blocks in exec(). ShowMessageBoxLater()
 * shows a non-modal box that deletes itself when closed.
 */
#include "MsgBox.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace
{
MessageBoxHook& hook()
{
    static MessageBoxHook h;
    return h;
}
} // namespace

void SetMessageBoxHook(MessageBoxHook h)
{
    hook() = std::move(h);
}

namespace
{
QMessageBox::Icon QtIcon(MsgIcon icon)
{
    // A value outside the listed ones falls back to Information.
    QMessageBox::Icon qicon = QMessageBox::Information;
    switch (icon) {
    case MsgIcon::Information:
        qicon = QMessageBox::Information;
        break;
    case MsgIcon::Warning:
        qicon = QMessageBox::Warning;
        break;
    case MsgIcon::Question:
        qicon = QMessageBox::Question;
        break;
    case MsgIcon::Error:
        qicon = QMessageBox::Critical;
        break;
    }
    return qicon;
}
} // namespace

void ShowMessageBoxLater(QWidget* parent, const QString& title, MsgIcon icon, const QString& text)
{
    if (hook()) {
        hook()(title, icon, text, MsgButtons::Ok);
        return;
    }
    auto* box = new QMessageBox(QtIcon(icon), title, text, QMessageBox::Ok, parent);
    box->setObjectName("KvMessageBox");
    box->button(QMessageBox::Ok)->setText("确定");
    box->setWindowModality(Qt::NonModal);
    // The box lives on the heap past this call; closing it frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

MsgAnswer ShowMessageBox(QWidget* parent, const QString& title, MsgIcon icon, const QString& text,
                         MsgButtons buttons)
{
    if (hook())
        return hook()(title, icon, text, buttons);
    QMessageBox box(QtIcon(icon), title, text,
                    buttons == MsgButtons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                                 : QMessageBox::Ok,
                    parent);
    box.setObjectName("KvMessageBox");
    // The operators read Chinese; Qt ships its buttons in English.
    if (buttons == MsgButtons::YesNo) {
        box.button(QMessageBox::Yes)->setText("是(&Y)");
        box.button(QMessageBox::No)->setText("否(&N)");
    } else {
        box.button(QMessageBox::Ok)->setText("确定");
    }
    const int r = box.exec();
    // An Ok box answers Ok however it closed, Escape included.
    if (buttons == MsgButtons::Ok)
        return MsgAnswer::Ok;
    // Any result but Yes, closing the window included, counts as No.
    return r == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
}
