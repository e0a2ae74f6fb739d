#pragma once
// The all-call broadcast: one file of the all-call list played on every ticked player at
// once, moved on by the end of the lead player's file, and the way back for each player
// to what it was doing when the broadcast stops. A part of TConsoleCore; runs on the
// main thread. The window refuses page and state changes while BroadcastActive().
#include "CommType.h"

#include <QObject>

class TConsoleCore;

class TAllCall : public QObject
{
    Q_OBJECT
public:
    explicit TAllCall(TConsoleCore& core);

    // Starts or steps the broadcast: with repeat the selected row (the first when none
    // is), else the next row or, with the random box ticked, any row. Every ticked player
    // plays it; the last ticked one leads. An empty list stops the broadcast.
    void Next(bool repeat);
    // The row before the selected one; the last row before the first.
    void Previous();
    // The page's transport buttons. While no broadcast runs only Play acts, starting the
    // selected row.
    void ButtonClick(TButtonTag tag);
    // Stops a running broadcast, as its Stop button does, and gives every player that
    // took part back what it was doing.
    void Stop();
    // The lead player's file ended; mode of its row.
    void FileEnded(TEntryMode mode);
    // The select-all box: ticked, every player takes part and the ticks are frozen.
    void SelectAll(bool ticked);

private:
    void StartRow(int row);
    void StopSequence();

    TConsoleCore& m_core;
};
