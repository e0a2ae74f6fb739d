/*
 * Gives dialogs buttons whose integer Tag property decides the outcome. Tag 1 is OK and goes
 * through Accept(), which can keep the dialog open; any other tag closes the dialog as rejected.
 */
#include "TaggedDialog.h"

#include <QBoxLayout>
#include <QPushButton>

QAbstractButton* TTaggedDialog::AddTagButton(const QString& name, const QString& caption, int tag)
{
    auto* button = new QPushButton(caption, this);
    button->setObjectName(name);
    button->setProperty("Tag", tag);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, button] { ButtonClick(button); });
    return button;
}

QBoxLayout* TTaggedDialog::OkCancelRow(QAbstractButton*& ok, QAbstractButton*& exit)
{
    ok = AddTagButton("spSkinButtonOk", "确定", 1);
    exit = AddTagButton("spSkinButtonExit", "取消", 0);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(exit);
    return row;
}

void TTaggedDialog::ButtonClick(QAbstractButton* button)
{
    m_ok = button->property("Tag").toInt() == 1;
    if (m_ok && !Accept()) {
        m_ok = false;
        return;
    }
    done(m_ok ? Accepted : Rejected);
}

void TTaggedDialog::done(int)
{
    // The argument is ignored. Every close, Escape included, ends as accepted only when
    // ButtonClick has left m_ok set, and m_ok is cleared for the next showing.
    const bool ok = m_ok;
    m_ok = false;
    QDialog::done(ok ? Accepted : Rejected);
}
