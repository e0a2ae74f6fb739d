#include "SettingsCall.h"

#include "AllCall.h"
#include "CommUtils.h"
#include "MainUnit.h"
#include "ScheduleLoading.h"
#include "SetParamsUnit.h"
#include "SystemIntegration.h"
#include "cbDSMixer.h"
#include "cbDSMixerChannel.h"

#include <QLabel>
#include <QListWidget>

bool RunSettings(TCardMainForm& form)
{
    if (TAllCall::RefuseWhileActive(&form))
        return false;
    bool ok = false;
    {
        TSetParamsForm dialog(&form);
        ok = dialog.exec() == QDialog::Accepted;
    }
    if (ok)
        ApplySettings(form);
    return ok;
}

void ApplyPlayerSettings(TCardMainForm& form, int player)
{
    const TPlayerInformation& info = PlayerInfo[player];
    TPlayerSlot& slot = form.Slot(player);
    slot.Channel->SetPan(PanValue(info.PanType));
    const bool cardChanged = slot.Mixer->DeviceIndex() != info.Device;
    slot.Mixer->SelectDevice(info.Device);
    if (cardChanged)
        slot.Mixer->Reset();
    form.UpdatePanelCaption(player);
}

void ApplySettings(TCardMainForm& form)
{
    form.BroadcastProgramExit();
    form.CheckListBoxComm->clear();
    for (int p = 0; p < PlayerCount; ++p) {
        ApplyPlayerSettings(form, p);
        form.AddAllCallEntry(p);
    }
    form.LabelCloseTime->setText(
        ParamInfo.CloseFlag ? QString("关机时间：%1").arg(ParamInfo.CloseTime) : QString());
    BlockSystemKeys(false);
    BlockSystemKeys(ParamInfo.KaveshFlag);
    for (int p = 0; p < PlayerCount; ++p)
        if (PlayerInfo[p].TimedRunning)
            LoadTodaySchedule(p, form.Slot(p));
    AutoRunFolderWatcher();
}
