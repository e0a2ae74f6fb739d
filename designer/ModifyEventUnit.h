#pragma once
// "当前记录修改": the times, play mode and volume of the current event. The name is shown
// but cannot be changed.
#include "DesignDialog.h"

#include <QTime>

class QComboBox;
class QLineEdit;
class QSpinBox;

class TModifyEventForm : public TDesignDialog
{
    Q_OBJECT
public:
    explicit TModifyEventForm(QWidget* parent = nullptr);

    QTime StartTime() const;
    QTime EndTime() const;
    void SetTimes(const QTime& start, const QTime& end);

    QLineEdit* spSkinEditEventName = nullptr;
    QSpinBox* spSkinSpinEditBegin_H = nullptr;
    QSpinBox* spSkinSpinEditBegin_M = nullptr;
    QSpinBox* spSkinSpinEditBegin_S = nullptr;
    QSpinBox* spSkinSpinEditEnd_H = nullptr;
    QSpinBox* spSkinSpinEditEnd_M = nullptr;
    QSpinBox* spSkinSpinEditEnd_S = nullptr;
    QComboBox* ComboBoxPlayMode = nullptr;
    QSpinBox* SpinEditVolume = nullptr;

protected:
    void Remember() override;
    void OkClick() override;

private:
    QList<int> Values() const;
    QString m_name;
    QList<int> m_values; // six time fields, play mode, volume
};
