#include "SettingsCall.h"

#include "CommUtils.h"
#include "ConsoleCore.h"
#include "MainUnit.h"
#include "SetParamsUnit.h"
#include "SystemIntegration.h"

bool RunSettings(TCardMainForm& form)
{
    if (form.RefuseWhileBroadcast())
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

void ApplySettings(TCardMainForm& form)
{
    TConsoleCore& core = form.Core();
    form.BroadcastProgramExit();
    // Pan, card (reset only when it changed) and caption of every player; a changed
    // start mode waits for the next start.
    for (int p = 0; p < PlayerCount; ++p)
        core.ApplyPlayerSettings(p);
    core.ReloadAllCallList();
    form.ShowCloseTime();
    BlockSystemKeys(false);
    BlockSystemKeys(ParamInfo.KaveshFlag);
    core.ReloadTimedPlayers();
    AutoRunFolderWatcher();
}
