/*
 * Builds the event editor's grid of widgets and reads or writes its two time groups.
 * BuildEventFields creates the widgets into a TEventFields. The time accessors then read them as
 * zero-padded text and parse that text back to QTime, so they need the build to have run first.
 */
#include "EventFields.h"

#include "ScheduleTexts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace
{
QSpinBox* makeSpin(QWidget* parent, const QString& name, int max)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(0, max);
    s->setMinimumWidth(48);
    return s;
}

// "%.2d" pads to two digits, so 9, 5 and 0 give "09:05:00". This padding is also what lets these
// texts compare in time order.
QString textOf(QSpinBox* const group[3])
{
    return QString::asprintf("%.2d:%.2d:%.2d", group[0]->value(), group[1]->value(),
                             group[2]->value());
}
} // namespace

QString TEventFields::StartText() const
{
    return textOf(Begin);
}

QString TEventFields::EndText() const
{
    return textOf(End);
}

QTime TEventFields::StartTime() const
{
    // The spin ranges keep hours at 23 or less and minutes and seconds at 59 or less, so the text
    // always parses.
    return QTime::fromString(StartText(), "HH:mm:ss");
}

QTime TEventFields::EndTime() const
{
    return QTime::fromString(EndText(), "HH:mm:ss");
}

// An invalid QTime reports -1 for each part, which the spin boxes clamp to 0.
void TEventFields::SetTimes(const QTime& start, const QTime& end)
{
    const int parts[2][3] = {{start.hour(), start.minute(), start.second()},
                             {end.hour(), end.minute(), end.second()}};
    for (int i = 0; i < 3; ++i) {
        Begin[i]->setValue(parts[0][i]);
        End[i]->setValue(parts[1][i]);
    }
}

QGridLayout* BuildEventFields(QWidget* parent, TEventFields& f)
{
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    f.Name = new QLineEdit(parent);
    f.Name->setObjectName("spSkinEditEventName");
    f.Name->setMaxLength(EventNameTypedLength);
    grid->addWidget(new QLabel("事件名称", parent), 0, 0);
    grid->addWidget(f.Name, 0, 1, 1, 6);
    const char* suffixes[3] = {"H", "M", "S"};
    const char* units[3] = {"小时", "分", "秒"};
    // Row 1 is the start and row 2 the end. Spin boxes sit in columns 1, 3 and 5, each followed by
    // its unit label.
    for (int r = 0; r < 2; ++r) {
        QSpinBox** group = r == 0 ? f.Begin : f.End;
        grid->addWidget(new QLabel(r == 0 ? "开始时间" : "结束时间", parent), r + 1, 0);
        for (int c = 0; c < 3; ++c) {
            group[c] = makeSpin(
                parent, QString("spSkinSpinEdit%1_%2").arg(r == 0 ? "Begin" : "End", suffixes[c]),
                c == 0 ? 23 : 59);
            grid->addWidget(group[c], r + 1, 1 + 2 * c);
            grid->addWidget(new QLabel(units[c], parent), r + 1, 2 + 2 * c);
        }
    }
    f.PlayMode = new QComboBox(parent);
    f.PlayMode->setObjectName("ComboBoxPlayMode");
    f.PlayMode->addItems(PlayModeNames);
    grid->addWidget(new QLabel("播放模式", parent), 3, 0);
    grid->addWidget(f.PlayMode, 3, 1, 1, 3);
    f.Volume = makeSpin(parent, "SpinEditVolume", 100);
    grid->addWidget(new QLabel("音量预置", parent), 4, 0);
    grid->addWidget(f.Volume, 4, 1);
    grid->addWidget(new QLabel("%", parent), 4, 2);
    // The last column takes the spare width, so the fields stay packed to the left.
    grid->setColumnStretch(6, 1);
    return grid;
}
