#pragma once
// What a player plays and what it plays next: starting a file on a player, the end of a
// channel's file (play counts, the event's play mode, the manual list's entry modes),
// and the steps through a manual list. A part of TConsoleCore; runs on the main thread.
#include "CommType.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>

class TConsoleCore;
class TcbDSMixerChannel;

// What an event's files gave at its start.
enum class TEventSound {
    Started,        // a file was handed to the card
    WaitingForCard, // a file waits for the player's card, and sounds when it is back
    NoFile,         // none of its files is on disk
    AllRefused,     // no file of it could be played
    NoCard,         // the player has nothing to play on
};
// Why an event that did not start sounding is silent, for the as-played log.
QString EventSoundText(TEventSound sound);

class TPlayback : public QObject
{
    Q_OBJECT
public:
    explicit TPlayback(TConsoleCore& core);

    // Opens path on the player's channel with the player's channel selection and volume
    // and plays it (a player taking part in an all-call broadcast is left for the
    // broadcast to start), from `startAt` on when that is given (the clock seam's time):
    // the file is made ready now and heard from then. A missing file changes nothing; a
    // file that cannot be opened leaves the player silent and is logged as refused.
    // With `ready`, the player's channel already plays the file from its start time on
    // (ReadyNextEvent); it is only taken over. True when the file was handed to the
    // channel; a missing or refused file is logged with its path and why.
    bool StartFile(int player, const QString& path, const QDateTime& startAt = {},
                   bool ready = false);
    // Starts the first file of the current event (from `startAt` on, as StartFile) and
    // moves the event file list on by the event's play mode; a file that cannot be
    // played gives way to the next, each file of the list tried at most once.
    TEventSound PlayNextEventFile(int player, const QDateTime& startAt = {}, bool ready = false);
    // The file a player is playing cannot go on (a read that fails or stalls): logged as
    // refused with `reason` (under `path`, else the channel's file), and the player goes
    // on as at the file's end, without its repeats: an event's next file, the manual
    // list's next entry by its mode, or the broadcast's next file.
    void FileFailed(int player, const QString& reason, const QString& path = QString());
    // A player that still sounds gets the first file of the event at `row` ready on its
    // spare channel, heard from `startAt` (the clock seam's time) on, while its own
    // channel plays up to then. Nothing changes on the player until TakeReady().
    void ReadyNextEvent(int player, int row, const QDateTime& startAt);
    // At the event's second: true when the event at `row` was made ready; the caller
    // stops the player's channel and then swaps Channel and Spare.
    bool TakeReady(int player, int row);
    // The ready event will not start: the spare stops, the channel plays on.
    void CancelReady(int player);
    // A player channel has played its file to the end.
    void ChannelEnded(TcbDSMixerChannel* channel);
    // A player channel's file, opened on after it was started, is open: its length is
    // shown, and its start logged if it waited for that.
    void ChannelOpened(TcbDSMixerChannel* channel);
    // Logs the starts of the player's event and file that waited for the file to open.
    void LogHeard(int player);
    // A file handed to the player's channel: its start is logged now, or once it is
    // open when its opening goes on.
    void LogFileStart(int player, const QString& path, bool allCall);
    // A player channel could not open or read on in its file and closed it: FileFailed()
    // for the player's channel; the ready event's file of its spare is dropped.
    void ChannelRefused(TcbDSMixerChannel* channel, const QString& path, const QString& reason);
    void EndOfFile(int player);
    // Next entry of the manual list: with repeat the selected entry again, else the one
    // after it or, with the random box ticked, any entry.
    void NextInManualList(int player, bool repeat);
    // The entry before the selected one; the last entry before the first.
    void PreviousInManualList(int player);
    // Stops the channel and shows the idle texts; meters and progress bar are left to
    // the timers.
    void StopAndResetLabels(int player);
    // Stops the channel, shows the idle texts, empties progress bar and meters and ends
    // the manual list's playback.
    void StopManualPlayback(int player);
    // As StopManualPlayback, and the channel lets go of its file and its card.
    void StopAndClose(int player);
    // Stops a player's channel, with the mixer reset when asked; a refusal is logged.
    void StopChannel(int player, bool resetMixer);
    // Plays a player's open file, from `startAt` on when given; a refusal is logged.
    void PlayChannel(int player, const QDateTime& startAt = {});

    // The end of the lead player's file in an all-call broadcast, with the mode of the
    // all-call entry.
    std::function<void(TEntryMode mode)> AllCallFileEnded;

private:
    void LogRefusal(int player, const QString& path, const QString& reason);
    void ShowIdleTexts(int player);
    // The length of the file open on the player's channel, to its panel and, for the
    // broadcast's lead, the all-call page.
    void ShowLength(int player, TcbDSMixerChannel& channel);
    void ClearMeters(int player);
    void StepManualList(int player, int row);

    TConsoleCore& m_core;
};
