#include "ModifyEventUnit.h"

#include "MsgBox.h"
#include "ScheduleTexts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace
{
QSpinBox* makeSpin(QWidget* parent, const char* name, int max)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(0, max);
    s->setMinimumWidth(48);
    return s;
}

QString timeText(const QSpinBox* h, const QSpinBox* m, const QSpinBox* s)
{
    return QString::asprintf("%.2d:%.2d:%.2d", h->value(), m->value(), s->value());
}
} // namespace

TModifyEventForm::TModifyEventForm(QWidget* parent)
    : TDesignDialog(parent, "TModifyEventForm", "当前记录修改")
{
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    spSkinEditEventName = new QLineEdit(this);
    spSkinEditEventName->setObjectName("spSkinEditEventName");
    spSkinEditEventName->setReadOnly(true);
    spSkinEditEventName->setMaxLength(30);
    grid->addWidget(new QLabel("事件名称", this), 0, 0);
    grid->addWidget(spSkinEditEventName, 0, 1, 1, 6);
    spSkinSpinEditBegin_H = makeSpin(this, "spSkinSpinEditBegin_H", 23);
    spSkinSpinEditBegin_M = makeSpin(this, "spSkinSpinEditBegin_M", 59);
    spSkinSpinEditBegin_S = makeSpin(this, "spSkinSpinEditBegin_S", 59);
    spSkinSpinEditEnd_H = makeSpin(this, "spSkinSpinEditEnd_H", 23);
    spSkinSpinEditEnd_M = makeSpin(this, "spSkinSpinEditEnd_M", 59);
    spSkinSpinEditEnd_S = makeSpin(this, "spSkinSpinEditEnd_S", 59);
    QSpinBox* rows[2][3] = {{spSkinSpinEditBegin_H, spSkinSpinEditBegin_M, spSkinSpinEditBegin_S},
                            {spSkinSpinEditEnd_H, spSkinSpinEditEnd_M, spSkinSpinEditEnd_S}};
    const char* units[3] = {"小时", "分", "秒"};
    for (int r = 0; r < 2; ++r) {
        grid->addWidget(new QLabel(r == 0 ? "开始时间" : "结束时间", this), r + 1, 0);
        for (int c = 0; c < 3; ++c) {
            grid->addWidget(rows[r][c], r + 1, 1 + 2 * c);
            grid->addWidget(new QLabel(units[c], this), r + 1, 2 + 2 * c);
        }
    }
    ComboBoxPlayMode = new QComboBox(this);
    ComboBoxPlayMode->setObjectName("ComboBoxPlayMode");
    ComboBoxPlayMode->addItems(PlayModeNames);
    grid->addWidget(new QLabel("播放模式", this), 3, 0);
    grid->addWidget(ComboBoxPlayMode, 3, 1, 1, 4);
    SpinEditVolume = makeSpin(this, "SpinEditVolume", 100);
    grid->addWidget(new QLabel("音量预置", this), 4, 0);
    grid->addWidget(SpinEditVolume, 4, 1);
    grid->addWidget(new QLabel("%", this), 4, 2);
    layout->addLayout(grid);
    layout->addLayout(ButtonRow());
}

QTime TModifyEventForm::StartTime() const
{
    return QTime::fromString(
        timeText(spSkinSpinEditBegin_H, spSkinSpinEditBegin_M, spSkinSpinEditBegin_S), "HH:mm:ss");
}

QTime TModifyEventForm::EndTime() const
{
    return QTime::fromString(timeText(spSkinSpinEditEnd_H, spSkinSpinEditEnd_M, spSkinSpinEditEnd_S),
                             "HH:mm:ss");
}

void TModifyEventForm::SetTimes(const QTime& start, const QTime& end)
{
    spSkinSpinEditBegin_H->setValue(start.hour());
    spSkinSpinEditBegin_M->setValue(start.minute());
    spSkinSpinEditBegin_S->setValue(start.second());
    spSkinSpinEditEnd_H->setValue(end.hour());
    spSkinSpinEditEnd_M->setValue(end.minute());
    spSkinSpinEditEnd_S->setValue(end.second());
}

QList<int> TModifyEventForm::Values() const
{
    return {spSkinSpinEditBegin_H->value(), spSkinSpinEditBegin_M->value(),
            spSkinSpinEditBegin_S->value(), spSkinSpinEditEnd_H->value(),
            spSkinSpinEditEnd_M->value(),   spSkinSpinEditEnd_S->value(),
            ComboBoxPlayMode->currentIndex(), SpinEditVolume->value()};
}

void TModifyEventForm::Remember()
{
    m_name = spSkinEditEventName->text();
    m_values = Values();
}

void TModifyEventForm::OkClick()
{
    if (spSkinEditEventName->text() == m_name && Values() == m_values) {
        done(Rejected);
        return;
    }
    // Times of day compare as their "%.2d:%.2d:%.2d" texts.
    const QString start = timeText(spSkinSpinEditBegin_H, spSkinSpinEditBegin_M,
                                   spSkinSpinEditBegin_S);
    const QString end = timeText(spSkinSpinEditEnd_H, spSkinSpinEditEnd_M, spSkinSpinEditEnd_S);
    if (!(end > start)) {
        ShowMessageBox(this, "Corvanta", MsgIcon::Information, "结束时间必须大于开始时间!");
        return;
    }
    if (AskYes("数据已经改变，是否要保存？"))
        SetSaveFlag();
    done(Rejected);
}
