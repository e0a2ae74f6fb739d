#pragma once
// The fields of one event as the events page and the change dialog show them: name,
// start and end hour, minute and second, play mode and volume, with their labels.
#include <QTime>

class QComboBox;
class QGridLayout;
class QLineEdit;
class QSpinBox;
class QWidget;

// An event's name is typed in at most EventNameTypedLength characters; the column
// EventLib.EventName holds EventNameLength (a name written by other means may be longer
// than the editor takes, and is shown whole).
constexpr int EventNameTypedLength = 30;
constexpr int EventNameLength = 50;

struct TEventFields {
    QLineEdit* Name = nullptr;     // spSkinEditEventName, at most EventNameTypedLength characters
    QSpinBox* Begin[3] = {};       // spSkinSpinEditBegin_H, _M, _S
    QSpinBox* End[3] = {};         // spSkinSpinEditEnd_H, _M, _S
    QComboBox* PlayMode = nullptr; // ComboBoxPlayMode, the play-mode names
    QSpinBox* Volume = nullptr;    // SpinEditVolume, 0 to 100

    // The field groups as "%.2d:%.2d:%.2d" and as times of day.
    QString StartText() const;
    QString EndText() const;
    QTime StartTime() const;
    QTime EndTime() const;
    void SetTimes(const QTime& start, const QTime& end);
};

// Makes the fields and their labels on `parent`, named as designed, in a grid.
QGridLayout* BuildEventFields(QWidget* parent, TEventFields& fields);
