#pragma once
// "当前记录修改": the times, play mode and volume of the current event. The name is shown
// but cannot be changed.
#include "DesignDialog.h"
#include "EventFields.h"

class TModifyEventForm : public TDesignDialog
{
    Q_OBJECT
public:
    explicit TModifyEventForm(QWidget* parent = nullptr);

    // The fields, named as on the events page; the name is read-only.
    TEventFields Fields;

protected:
    void Remember() override;
    void OkClick() override;

private:
    QList<int> Values() const;
    QString m_name;
    QList<int> m_values; // six time fields, play mode, volume
};
