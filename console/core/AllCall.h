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
    void Step(bool repeat);

    // The page's transport. While no broadcast runs only Play acts, starting the selected
    // row; while one runs, Play and Pause act on every player that takes part, as long as
    // the file is there.
    void Play();
    void Pause();
    // Stops a running broadcast and gives every player that took part back what it was
    // doing.
    void Stop();
    // The next row (with the random box ticked, any row) and the row before the selected
    // one (the last before the first), while a broadcast runs.
    void Next();
    void Previous();
    // The lead player's file ended; mode of its row.
    void FileEnded(TEntryMode mode);
    // The select-all box: ticked, every player takes part and the ticks are frozen.
    void SelectAll(bool ticked);

private:
    void StartRow(int row);
    // Plays or pauses every channel that takes part.
    void PlayOrPause(bool play);
    void StopSequence();

    TConsoleCore& m_core;
};
