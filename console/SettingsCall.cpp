#include "SettingsCall.h"

#include "ConsoleApp.h"
#include "ConsoleCore.h"
#include "SetParamsUnit.h"
#include "SystemIntegration.h"

bool RunSettings(TSettingsHost& host)
{
    if (host.RefuseWhileBroadcast())
        return false;
    bool ok = false;
    {
        TConsoleApp& app = host.Core().App();
        TSetParamsForm dialog(app.Settings, app.Cards, host.HostWidget());
        ok = dialog.exec() == QDialog::Accepted;
    }
    if (ok)
        ApplySettings(host);
    return ok;
}

void ApplySettings(TSettingsHost& host)
{
    TConsoleCore& core = host.Core();
    host.BroadcastProgramExit();
    // Pan, card (reset only when it changed) and caption of every player; a changed
    // start mode waits for the next start.
    for (int p = 0; p < PlayerCount; ++p)
        core.ApplyPlayerSettings(p);
    core.ReloadAllCallList();
    host.ShowCloseTime();
    const TParamInfo& params = core.App().Settings.Params;
    host.KeyBlocking().Block(false);
    host.KeyBlocking().Block(params.KaveshFlag);
    core.ReloadTimedPlayers();
    AutoRunFolderWatcher(params);
}
