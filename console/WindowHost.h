#pragma once
// What the main window's helpers (the designer call, the settings call) may ask of it:
// the window to own their dialogs, the console core, and the refusal while a broadcast
// runs. They see nothing else of the window.
class QWidget;
class TConsoleCore;

class TWindowHost
{
public:
    // The window that owns the helper's dialogs.
    virtual QWidget* HostWidget() = 0;
    virtual TConsoleCore& Core() = 0;
    // True while a broadcast runs, after telling the operator that no state can change
    // now.
    virtual bool RefuseWhileBroadcast() = 0;

protected:
    ~TWindowHost() = default;
};
