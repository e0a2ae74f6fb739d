#include "AllCall.h"

#include "CommUtils.h"
#include "ConsoleCore.h"
#include "ConsoleLog.h"
#include "Playback.h"
#include "ScheduleClock.h"
#include "cbDSMixerChannel.h"

#include <QFileInfo>
#include <exception>

TAllCall::TAllCall(TConsoleCore& core) : QObject(&core), m_core(core)
{
    setObjectName("AllCall");
}

void TAllCall::Next(bool repeat)
{
    StartRow(m_core.List(AllCallList)
                 .StepRow(repeat ? TPlayList::TStep::Same : TPlayList::TStep::Next,
                          m_core.Broadcast().Random));
}

void TAllCall::Previous()
{
    StartRow(m_core.List(AllCallList).StepRow(TPlayList::TStep::Previous));
}

void TAllCall::StartRow(int row)
{
    if (row < 0) { // an empty list ends the broadcast
        Stop();
        return;
    }
    TBroadcastState& broadcast = m_core.Broadcast();
    TPlayback& playback = m_core.Playback();
    broadcast.File = m_core.List(AllCallList).PathAt(row);
    // The file's title, as the players show theirs; the whole path is the broadcast's File.
    broadcast.Caption = ShownFileName(broadcast.File);
    for (int p = 0; p < PlayerCount; ++p) {
        TPlayerState& state = m_core.Player(p);
        if (!state.AllCallTick)
            continue;
        state.InBroadcast = true;
        broadcast.Lead = int16_t(p);
        // A file that is gone starts nothing; the player must not sound its own file
        // in the broadcast's place.
        playback.StopChannel(p, false);
        playback.StartFile(p, broadcast.File);
    }
    // The channels start together once every one of them holds the file and its card is
    // open: a card opened while the others already play (its first use costs a connection
    // to the sound server) would start its player late.
    for (int p = 0; p < PlayerCount; ++p) {
        TPlayerState& state = m_core.Player(p);
        if (!state.InBroadcast || !state.Mixer)
            continue;
        try {
            state.Mixer->EnsureDirectSound();
        } catch (const std::exception& e) {
            // Its channel waits for the card when told to play.
            qCWarning(kvConsole) << "player" << p + 1 << "has no card for the broadcast:" << e.what();
        }
    }
    for (int p = 0; p < PlayerCount; ++p) {
        TcbDSMixerChannel* channel = m_core.Channel(p);
        if (!m_core.Player(p).InBroadcast || !channel || channel->FileName() != broadcast.File)
            continue;
        try {
            playback.PlayChannel(p);
        } catch (const std::exception& e) {
            qCWarning(kvConsole) << "player" << p + 1 << "cannot play the broadcast"
                                 << broadcast.File << ":" << e.what();
        }
    }
    m_core.List(AllCallList).Select(row);
    broadcast.Active = broadcast.Lead < PlayerCount;
    m_core.NotifyBroadcast();
}

void TAllCall::ButtonClick(TButtonTag tag)
{
    TBroadcastState& broadcast = m_core.Broadcast();
    if (!broadcast.Active) {
        if (tag == TButtonTag::Play)
            Next(true);
        return;
    }
    const bool fileThere = QFileInfo(broadcast.File).isFile();
    switch (tag) {
    case TButtonTag::Play:
    case TButtonTag::Pause:
        for (int p = 0; p < PlayerCount && fileThere; ++p) {
            TcbDSMixerChannel* channel = m_core.Channel(p);
            if (!m_core.Player(p).InBroadcast || !channel)
                continue;
            try {
                if (tag == TButtonTag::Play)
                    m_core.Playback().PlayChannel(p);
                else
                    channel->Pause();
            } catch (const std::exception& e) {
                qCWarning(kvConsole) << "player" << p + 1 << "broadcast button" << int(tag)
                                     << "refused:" << e.what();
            }
        }
        break;
    case TButtonTag::Stop:
        Stop();
        break;
    case TButtonTag::Previous:
        Previous();
        break;
    case TButtonTag::Next:
        Next(false);
        break;
    }
}

void TAllCall::Stop()
{
    if (!m_core.Broadcast().Active)
        return;
    // Also when the file has gone since it started: its channels would play it on.
    for (int p = 0; p < PlayerCount; ++p)
        if (m_core.Player(p).InBroadcast)
            m_core.Playback().StopChannel(p, true);
    StopSequence();
}

void TAllCall::StopSequence()
{
    TBroadcastState& broadcast = m_core.Broadcast();
    broadcast.Lead = NoLeadPlayer;
    broadcast.Elapsed = QStringLiteral("00:00");
    broadcast.Length = QStringLiteral("00:00");
    broadcast.Caption = AppTitle;
    broadcast.Active = false;
    broadcast.AllTicked = false;
    m_core.NotifyBroadcast();
    m_core.ShowBroadcastLevels(0, 0);

    for (int p = 0; p < PlayerCount; ++p) {
        TPlayerState& state = m_core.Player(p);
        if (!state.InBroadcast)
            continue;
        state.InBroadcast = false;
        const TPlayerInformation& info = state.Info;
        if (info.TimedRunning) {
            // The event that was playing does not resume, unless it is the day's first
            // and still running: loading today's schedule starts that one again.
            m_core.Clock().EnterTimedMode(p);
        } else if (info.ManualPlaying) {
            m_core.List(p).Find(info.CurrentFile);
            m_core.Playback().NextInManualList(p, true);
        } else {
            // The player was idle: it lets go of the broadcast's file, so that its own
            // Play starts its manual list again.
            m_core.Playback().StopAndClose(p);
        }
    }
    for (int p = 0; p < PlayerCount; ++p) {
        m_core.SetAllCallTick(p, !m_core.Info(p).TimedRunning);
        m_core.ShowLevels(p, 0, 0);
    }
}

void TAllCall::FileEnded(TEntryMode mode)
{
    switch (mode) {
    case TEntryMode::Normal:
        Next(false);
        break;
    case TEntryMode::Cycle:
        Next(true);
        break;
    default:
        Stop();
        break;
    }
}

void TAllCall::SelectAll(bool ticked)
{
    if (ticked)
        for (int p = 0; p < PlayerCount; ++p)
            m_core.SetAllCallTick(p, true);
    m_core.Broadcast().AllTicked = ticked;
    m_core.NotifyBroadcast();
}
