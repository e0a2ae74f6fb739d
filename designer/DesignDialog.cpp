/*
 * Base for the designer's dialogs. It makes the 确定 and 取消 buttons, which subclasses place with
 * ButtonRow. A non-spontaneous show clears the save flag and calls Remember. 确定 runs OkClick,
 * which may call SetSaveFlag before calling done. done ignores its argument and ends Accepted only
 * when the flag is set.
 */
#include "DesignDialog.h"

#include "MsgBox.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>

TDesignDialog::TDesignDialog(QWidget* parent, const char* name, const QString& caption)
    : QDialog(parent)
{
    setObjectName(name);
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* ok = new QPushButton("确定", this);
    ok->setObjectName("spSkinButtonOk");
    ok->setAutoDefault(false);
    auto* exit = new QPushButton("取消", this);
    exit->setObjectName("spSkinButtonExit");
    exit->setAutoDefault(false);
    spSkinButtonOk = ok;
    spSkinButtonExit = exit;
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(exit, &QPushButton::clicked, this, [this] { done(Rejected); });
}

QBoxLayout* TDesignDialog::ButtonRow()
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(spSkinButtonOk);
    row->addWidget(spSkinButtonExit);
    row->addStretch(1);
    return row;
}

void TDesignDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Show events from the window system, such as a restore, return early, so the flag and
    // remembered values survive them.
    if (event->spontaneous())
        return;
    m_save = false;
    Remember();
}

void TDesignDialog::done(int)
{
    QDialog::done(m_save ? Accepted : Rejected);
}

bool TDesignDialog::AskYes(const QString& text)
{
    return ShowMessageBox(this, "Corvanta", MsgIcon::Question, text, MsgButtons::YesNo) ==
           MsgAnswer::Yes;
}
