#include "Playback.h"

#include "Clock.h"
#include "CommUtils.h"
#include "ConsoleCore.h"
#include "ConsoleLog.h"
#include "PlayLog.h"
#include "cbDSMixerChannel.h"

#include <QFileInfo>
#include <algorithm>
#include <exception>

namespace
{

bool ValidPlayer(int player)
{
    return player >= 0 && player < PlayerCount;
}

} // namespace

TPlayback::TPlayback(TConsoleCore& core) : QObject(&core), m_core(core)
{
    setObjectName("Playback");
}

void TPlayback::StartFile(int player, const QString& path, const QDateTime& startAt)
{
    if (!ValidPlayer(player) || !QFileInfo(path).isFile())
        return;
    TPlayerState& state = m_core.Player(player);
    TPlayerInformation& info = state.Info;

    if (!info.TimedRunning || info.PlayCount < 1)
        info.PlayCount = 1;
    state.Repeat = info.PlayCount;
    state.Caption = ShownFileName(path);
    if (!info.Event.EventName.isEmpty())
        state.Caption = "[" + info.Event.EventName + "] " + state.Caption;
    m_core.NotifyPlayer(player);

    TcbDSMixerChannel* channel = state.Channel;
    if (!channel)
        return;
    try {
        if (!channel->FileName().isEmpty()) {
            channel->Stop();
            if (state.Mixer)
                state.Mixer->Reset();
        }
        channel->Open(QString());
        channel->Open(path);
        channel->SetPan(PanValue(info.PanType));
        if (!info.Event.EventName.isEmpty())
            state.Volume = qBound(0, int(info.Event.Volume), 100) * 50 - 5000;
        if (!state.InBroadcast) {
            // The volume first: the file's first sample is heard at the event's volume.
            channel->SetVolume(state.Volume);
            PlayChannel(player, startAt);
        } else {
            channel->SetVolume(m_core.Broadcast().Volume);
        }
        // A file made ready ahead is logged when it sounds (the schedule clock's second).
        if (startAt.isValid())
            state.FileStartsAt = path;
        else
            PlayLog::FileStarted(player, path);
        state.Length = MinSecText(channel->Duration());
        m_core.NotifyPlayer(player);
        if (player == m_core.Broadcast().Lead) {
            m_core.Broadcast().Length = state.Length;
            m_core.NotifyBroadcast();
        }
    } catch (const std::exception& e) {
        // An unreadable file leaves the player silent until the next action or event.
        qCWarning(kvConsole) << "player" << player + 1 << "cannot play" << path << ":" << e.what();
        PlayLog::FileRefused(player, path, QString::fromLocal8Bit(e.what()));
        m_core.NotifyPlayer(player);
    }
}

void TPlayback::PlayNextEventFile(int player, const QDateTime& startAt)
{
    if (!ValidPlayer(player))
        return;
    TPlayerInformation& info = m_core.Info(player);
    if (info.FileList.isEmpty())
        return;
    const TEventFileEntry first = info.FileList.first();
    info.PlayCount = uint8_t(first.PlayTimes & 0xFF);
    StartFile(player, first.Path, startAt);
    switch (info.Event.PlayMode) {
    case TPlayMode::InOrderRepeating:
        EventFileRotate(info);
        break;
    case TPlayMode::RandomRepeating:
        EventFileShuffleStep(info);
        break;
    case TPlayMode::InOrderOnce:
        EventFileDrop(info, 0);
        break;
    default:
        break;
    }
}

void TPlayback::ChannelEnded(TcbDSMixerChannel* channel)
{
    if (channel)
        EndOfFile(channel->Tag);
}

void TPlayback::EndOfFile(int player)
{
    if (!ValidPlayer(player))
        return;
    TPlayerState& state = m_core.Player(player);
    TPlayerInformation& info = state.Info;

    if (state.InBroadcast) {
        const TBroadcastState& broadcast = m_core.Broadcast();
        if (player != broadcast.Lead)
            return;
        const TEntryMode mode =
            m_core.List(AllCallList).ModeAfter(broadcast.File, broadcast.Random);
        if (AllCallFileEnded)
            AllCallFileEnded(mode);
        return;
    }

    // A count already at 0 (a start that never played) counts as used up.
    if (info.PlayCount > 0)
        --info.PlayCount;
    if (info.PlayCount > 0) {
        state.Repeat = info.PlayCount;
        m_core.NotifyPlayer(player);
        if (state.Channel) {
            try {
                state.Channel->SetPosition(0);
                PlayChannel(player);
            } catch (const std::exception& e) {
                qCWarning(kvConsole) << "player" << player + 1 << "cannot repeat"
                                     << state.Channel->FileName() << ":" << e.what();
            }
        }
        return;
    }

    if (info.TimedRunning) {
        PlayNextEventFile(player);
        return;
    }

    switch (m_core.List(player).ModeAfter(info.CurrentFile, state.Random)) {
    case TEntryMode::Normal:
        NextInManualList(player, false);
        break;
    case TEntryMode::Cycle:
        NextInManualList(player, true);
        break;
    default:
        StopManualPlayback(player);
        break;
    }
}

void TPlayback::NextInManualList(int player, bool repeat)
{
    if (!ValidPlayer(player) || m_core.Info(player).TimedRunning)
        return;
    StepManualList(player, m_core.List(player).StepRow(repeat ? TPlayList::TStep::Same
                                                              : TPlayList::TStep::Next,
                                                       m_core.Player(player).Random));
}

void TPlayback::PreviousInManualList(int player)
{
    if (!ValidPlayer(player) || m_core.Info(player).TimedRunning)
        return;
    StepManualList(player, m_core.List(player).StepRow(TPlayList::TStep::Previous));
}

void TPlayback::StepManualList(int player, int row)
{
    if (row < 0) {
        StopManualPlayback(player);
        return;
    }
    TPlayList& list = m_core.List(player);
    const QString path = list.PathAt(row);
    StartFile(player, path);
    m_core.Info(player).CurrentFile = path;
    m_core.Info(player).ManualPlaying = true;
    list.Select(row);
}

void TPlayback::ShowIdleTexts(int player)
{
    TPlayerState& state = m_core.Player(player);
    state.Elapsed = QStringLiteral("00:00");
    state.Length = QStringLiteral("00:00");
    state.Repeat = 0;
    state.Caption = AppTitle;
    m_core.NotifyPlayer(player);
}

void TPlayback::ClearMeters(int player)
{
    m_core.ShowProgress(player, 0);
    m_core.ShowLevels(player, 0, 0);
}

void TPlayback::StopChannel(int player, bool resetMixer)
{
    TPlayerState& state = m_core.Player(player);
    if (!state.Channel)
        return;
    try {
        state.Channel->Stop();
        if (resetMixer && state.Mixer)
            state.Mixer->Reset();
    } catch (const std::exception& e) {
        qCWarning(kvConsole) << "player" << player + 1 << "cannot stop:" << e.what();
    }
}

void TPlayback::PlayChannel(int player, const QDateTime& startAt)
{
    TPlayerState& state = m_core.Player(player);
    if (!state.Channel)
        return;
    if (startAt.isValid())
        state.Channel->PlayIn(int(std::clamp<qint64>(Clock::now().msecsTo(startAt), 0, 60000)));
    else
        state.Channel->Play();
}

void TPlayback::StopAndResetLabels(int player)
{
    if (!ValidPlayer(player))
        return;
    StopChannel(player, false);
    ShowIdleTexts(player);
}

void TPlayback::StopManualPlayback(int player)
{
    StopAndResetLabels(player);
    ClearMeters(player);
    m_core.Info(player).ManualPlaying = false;
}

void TPlayback::StopAndClose(int player)
{
    if (!ValidPlayer(player))
        return;
    TPlayerState& state = m_core.Player(player);
    if (state.Channel) {
        try {
            state.Channel->Stop();
            if (state.Mixer)
                state.Mixer->Reset();
            state.Channel->Open(QString());
        } catch (const std::exception& e) {
            qCWarning(kvConsole) << "player" << player + 1 << "cannot close its file:" << e.what();
        }
    }
    ShowIdleTexts(player);
    ClearMeters(player);
    m_core.Info(player).ManualPlaying = false;
}
