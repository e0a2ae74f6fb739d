#pragma once
// "调整播放次数": the play count of the current file, 1 to 100, typed as digits only.
#include "DesignDialog.h"

class QSpinBox;

class TPlayTimesForm : public TDesignDialog
{
    Q_OBJECT
public:
    explicit TPlayTimesForm(QWidget* parent = nullptr);

    QSpinBox* spSkinSpinEditPlayTimes = nullptr;

protected:
    void Remember() override;
    void OkClick() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_remembered = 1;
};
