#pragma once
// The console's side of the settings dialog (ID_SET_OPTIONS and its toolbar button):
// refused during an all-call broadcast; otherwise the dialog is shown, and after OK the
// new settings reach the running console: the folder watcher is told to end, every
// player gets its pan, card and caption, the all-call player list is built again with
// nobody ticked, the shutdown label, key blocking off and on again, the schedule reload
// of the players in timed mode and, when wanted, the folder watcher started again.
#include "WindowHost.h"

class TKeyBlocking;

// What the settings call needs of the main window besides the core.
class TSettingsHost : public TWindowHost
{
public:
    // Tells every companion that the console ends (the folder watcher ends on it).
    virtual void BroadcastProgramExit() = 0;
    // The shutdown label from the settings.
    virtual void ShowCloseTime() = 0;
    virtual TKeyBlocking& KeyBlocking() = 0;

protected:
    ~TSettingsHost() = default;
};

// ID_SET_OPTIONSClick. True when the dialog was left with OK.
bool RunSettings(TSettingsHost& host);

// After OK: applies the settings now in the core's app.
void ApplySettings(TSettingsHost& host);
