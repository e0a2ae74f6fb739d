/*
 * Runs the dialog that changes the current event's times, play mode and volume. Remember takes a
 * snapshot of the name and the field values. OkClick compares the fields against that snapshot,
 * checks that the end time comes after the start, and asks before setting the save flag.
 */
#include "ModifyEventUnit.h"

#include "MsgBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

TModifyEventForm::TModifyEventForm(QWidget* parent)
    : TDesignDialog(parent, "TModifyEventForm", "当前记录修改")
{
    setMinimumWidth(400);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(BuildEventFields(this, Fields));
    Fields.Name->setReadOnly(true);
    // Shown, not typed: a stored name is shown whole, however it was written.
    Fields.Name->setMaxLength(EventNameLength);
    layout->addLayout(ButtonRow());
}

// Order: start hour, minute, second, then end hour, minute, second, then the play-mode index, then
// the volume.
QList<int> TModifyEventForm::Values() const
{
    QList<int> values;
    for (QSpinBox* const* group : {Fields.Begin, Fields.End})
        for (int i = 0; i < 3; ++i)
            values.append(group[i]->value());
    return values << Fields.PlayMode->currentIndex() << Fields.Volume->value();
}

void TModifyEventForm::Remember()
{
    m_name = Fields.Name->text();
    m_values = Values();
}

void TModifyEventForm::OkClick()
{
    // Nothing changed, so the dialog closes without asking.
    if (Fields.Name->text() == m_name && Values() == m_values) {
        done(Rejected);
        return;
    }
    // Times of day compare as their "%.2d:%.2d:%.2d" texts.
    if (!(Fields.EndText() > Fields.StartText())) {
        ShowMessageBox(this, "Corvanta", MsgIcon::Information, "结束时间必须大于开始时间!");
        return;
    }
    if (AskYes("数据已经改变，是否要保存？"))
        SetSaveFlag();
    // The dialog closes as Rejected in every case; only SetSaveFlag marks a save.
    done(Rejected);
}
