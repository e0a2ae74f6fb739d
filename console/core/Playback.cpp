#include "Playback.h"

#include "Clock.h"
#include "CommUtils.h"
#include "ConsoleCore.h"
#include "ConsoleLog.h"
#include "PlayLog.h"
#include "ScheduleLoading.h"
#include "cbDSMixerChannel.h"

#include <QFileInfo>
#include <algorithm>
#include <exception>

namespace
{

// The moment on the player's output clock (its mixer's) that `moment` of the wall clock
// falls on, within the next minute; to the microsecond, since a start reckoned in whole
// milliseconds would sound up to one late.
int64_t OutputTimeOf(const TPlayerState& state, const QDateTime& moment)
{
    return state.Mixer->Output()->ClockUs() +
           std::clamp<qint64>(Clock::usecsTo(moment), 0, 60000000);
}

bool ValidPlayer(int player)
{
    return player >= 0 && player < PlayerCount;
}

// An event's volume, 0 to 100 percent, in hundredths of a decibel.
int EventVolume(const TScheduledEvent& event)
{
    return qBound(0, int(event.Volume), 100) * 50 - 5000;
}

// Moves an event file list on after its first file, by the event's play mode; false
// for a mode that leaves it as it is.
bool MoveOn(TPlayerInformation& info)
{
    switch (info.Event.PlayMode) {
    case TPlayMode::InOrderRepeating:
        EventFileRotate(info);
        return true;
    case TPlayMode::RandomRepeating:
        EventFileShuffleStep(info);
        return true;
    case TPlayMode::InOrderOnce:
        EventFileDrop(info, 0);
        return true;
    }
    return false;
}

} // namespace

QString EventSoundText(TEventSound sound)
{
    switch (sound) {
    case TEventSound::Started:
        return QStringLiteral("已开始播放");
    case TEventSound::WaitingForCard:
        return QStringLiteral("声卡不可用，声卡恢复后开始播放");
    case TEventSound::NoFile:
        return QStringLiteral("事件的文件都不在磁盘上");
    case TEventSound::AllRefused:
        return QStringLiteral("事件的文件都无法播放");
    case TEventSound::NoCard:
        return QStringLiteral("播放器没有声卡");
    }
    return {};
}

TPlayback::TPlayback(TConsoleCore& core) : QObject(&core), m_core(core)
{
    setObjectName("Playback");
}

bool TPlayback::StartFile(int player, const QString& path, const QDateTime& startAt, bool ready)
{
    if (!ValidPlayer(player))
        return false;
    if (!QFileInfo(path).isFile()) {
        // Not started, nothing changes; the log says which file was not there.
        if (!path.isEmpty()) {
            qCWarning(kvConsole) << "player" << player + 1 << "cannot find" << path;
            PlayLog::FileMissing(player, path);
        }
        return false;
    }
    TPlayerState& state = m_core.Player(player);
    TPlayerInformation& info = state.Info;
    CancelReady(player);
    state.FileUnheard.clear(); // the file before, if it never opened, is not heard now

    if (!info.TimedRunning || info.PlayCount < 1)
        info.PlayCount = 1;
    state.Repeat = info.PlayCount;
    state.HasFile = true;
    state.ShownFile = ShownFileName(path);
    state.ShownEvent = info.Event.EventName;
    m_core.NotifyPlayer(player);

    TcbDSMixerChannel* channel = state.Channel;
    if (!channel)
        return false;
    ready = ready && channel->FileName() == path && channel->State() == TChannelState::Playing;
    try {
        if (ready) {
            // Opened ahead, with the player's pan and the event's volume, and playing.
            state.Volume = channel->Volume();
        } else {
            if (!channel->FileName().isEmpty()) {
                channel->Stop();
                if (state.Mixer)
                    state.Mixer->Reset();
            }
            channel->Open(QString());
            channel->Open(path);
            channel->SetPan(PanValue(info.PanType));
            if (!info.Event.EventName.isEmpty())
                state.Volume = EventVolume(info.Event);
            if (!state.InBroadcast) {
                // The volume first: the file's first sample is heard at the event's volume.
                channel->SetVolume(state.Volume);
                PlayChannel(player, startAt);
            } else {
                channel->SetVolume(m_core.Broadcast().Volume);
            }
        }
        // A file made ready ahead is logged when it sounds (the schedule clock's second).
        if (startAt.isValid())
            state.FileStartsAt = path;
        else
            LogFileStart(player, path, state.InBroadcast);
        ShowLength(player, *channel);
        return true;
    } catch (const std::exception& e) {
        // An unreadable file is not heard; what follows is the caller's.
        LogRefusal(player, path, QString::fromLocal8Bit(e.what()));
        m_core.NotifyPlayer(player);
        return false;
    }
}

void TPlayback::LogFileStart(int player, const QString& path, bool allCall)
{
    TPlayerState& state = m_core.Player(player);
    if (state.Channel && state.Channel->Opening()) {
        qCInfo(kvConsole) << "player" << player + 1 << "file" << path
                          << "is still opening; its start is logged when it is heard";
        state.FileUnheard = path;
        state.FileUnheardAllCall = allCall;
        return;
    }
    LogHeard(player);
    PlayLog::FileStarted(player, path, allCall);
}

void TPlayback::LogHeard(int player)
{
    if (!ValidPlayer(player))
        return;
    TPlayerState& state = m_core.Player(player);
    if (state.EventStartUnheard) {
        state.EventStartUnheard = false;
        const TEventInformation& event = state.Info.Event;
        PlayLog::EventStarted(player, event.EventName, TimeText(event.StartTime),
                              TimeText(event.EndTime));
    }
    if (!state.FileUnheard.isEmpty()) {
        PlayLog::FileStarted(player, state.FileUnheard, state.FileUnheardAllCall);
        state.FileUnheard.clear();
    }
}

void TPlayback::LogRefusal(int player, const QString& path, const QString& reason)
{
    qCWarning(kvConsole) << "player" << player + 1 << "cannot play" << path << ":" << reason;
    PlayLog::FileRefused(player, path);
}

void TPlayback::FileFailed(int player, const QString& reason, const QString& path)
{
    if (!ValidPlayer(player))
        return;
    TPlayerState& state = m_core.Player(player);
    state.FileUnheard.clear(); // never heard: its refusal is logged instead
    LogRefusal(player, !path.isEmpty() || !state.Channel ? path : state.Channel->FileName(),
               reason);
    StopChannel(player, false);
    state.Info.PlayCount = 0; // no repeat of a file that cannot play
    EndOfFile(player);
}

TEventSound TPlayback::PlayNextEventFile(int player, const QDateTime& startAt, bool ready)
{
    if (!ValidPlayer(player))
        return TEventSound::NoCard;
    TPlayerState& state = m_core.Player(player);
    TPlayerInformation& info = state.Info;
    if (info.FileList.isEmpty())
        return TEventSound::NoFile;
    if (!state.Channel)
        return TEventSound::NoCard;
    // A file that cannot be played gives way to the next; each file is tried once, so an
    // event none of whose files plays ends silent instead of trying them round and round.
    const int attempts = int(info.FileList.size());
    for (int i = 0; i < attempts && !info.FileList.isEmpty(); ++i) {
        const TEventFileEntry file = info.FileList.first();
        info.PlayCount = uint8_t(file.PlayTimes & 0xFF);
        const bool movedOn = MoveOn(info);
        if (StartFile(player, file.Path, startAt, ready && i == 0))
            return state.Channel->WaitingForCard() ? TEventSound::WaitingForCard
                                                   : TEventSound::Started;
        if (!movedOn)
            break; // a play mode that keeps the list as it is would try the same file again
    }
    return TEventSound::AllRefused;
}

void TPlayback::ChannelEnded(TcbDSMixerChannel* channel)
{
    // A spare channel's end is not the player's.
    if (channel && ValidPlayer(channel->Tag) && channel == m_core.Channel(channel->Tag))
        EndOfFile(channel->Tag);
}

void TPlayback::ChannelOpened(TcbDSMixerChannel* channel)
{
    if (!channel || !ValidPlayer(channel->Tag) || channel != m_core.Channel(channel->Tag))
        return;
    LogHeard(channel->Tag);
    ShowLength(channel->Tag, *channel);
}

void TPlayback::ShowLength(int player, TcbDSMixerChannel& channel)
{
    TPlayerState& state = m_core.Player(player);
    state.LengthMs = channel.Duration();
    m_core.NotifyPlayer(player);
    if (player == m_core.Broadcast().Lead) {
        m_core.Broadcast().LengthMs = state.LengthMs;
        m_core.NotifyBroadcast();
    }
}

void TPlayback::ChannelRefused(TcbDSMixerChannel* channel, const QString& path,
                               const QString& reason)
{
    if (!channel || !ValidPlayer(channel->Tag))
        return;
    const int player = channel->Tag;
    TPlayerState& state = m_core.Player(player);
    if (channel == state.Channel) {
        FileFailed(player, reason, path);
    } else if (channel == state.Spare) {
        // The next event's file made ready ahead: its second starts the event as usual.
        LogRefusal(player, path, reason);
        CancelReady(player);
    }
}

void TPlayback::ReadyNextEvent(int player, int row, const QDateTime& startAt)
{
    if (!ValidPlayer(player))
        return;
    TPlayerState& state = m_core.Player(player);
    if (!state.Mixer || !state.Channel || row < 0 || row >= state.Events.size())
        return;
    const TScheduledEvent& event = state.Events.at(row);
    TPlayerInformation files;
    UseEventFiles(files, event.Files); // a missing file is logged when the event starts
    if (files.FileList.isEmpty())
        return; // nothing to sound: the second's tick starts the event as it is
    const QString path = files.FileList.first().Path;
    if (!state.Spare) {
        state.Spare = new TcbDSMixerChannel(state.Mixer, &m_core);
        state.Spare->Tag = player;
        state.Spare->OnEnd = [this](TcbDSMixerChannel* channel) { ChannelEnded(channel); };
        state.Spare->OnOpened = [this](TcbDSMixerChannel* channel) { ChannelOpened(channel); };
        state.Spare->OnRefused = [this](TcbDSMixerChannel* channel, const QString& path,
                                        const QString& reason) {
            ChannelRefused(channel, path, reason);
        };
    }
    try {
        state.Spare->Open(path);
        state.Spare->SetPan(PanValue(state.Info.PanType));
        state.Spare->SetVolume(EventVolume(event));
        // One moment for both: the next file's first frame follows the last one heard.
        const int64_t at = OutputTimeOf(state, startAt);
        state.Spare->PlayAt(at);
        state.Channel->StopAt(at);
        state.ReadyRow = row;
    } catch (const std::exception& e) {
        qCWarning(kvConsole) << "player" << player + 1 << "cannot make" << event.EventName
                             << "ready ahead; it starts at its second:" << e.what();
        state.ReadyRow = row;
        CancelReady(player);
    }
}

bool TPlayback::TakeReady(int player, int row)
{
    TPlayerState& state = m_core.Player(player);
    const bool ready = state.ReadyRow >= 0 && state.ReadyRow == row && state.Spare;
    if (ready)
        state.ReadyRow = -1;
    else
        CancelReady(player);
    return ready;
}

void TPlayback::CancelReady(int player)
{
    TPlayerState& state = m_core.Player(player);
    if (state.ReadyRow < 0)
        return;
    state.ReadyRow = -1;
    try {
        if (state.Spare)
            state.Spare->Stop();
        if (state.Channel)
            state.Channel->LiftStop();
    } catch (const std::exception& e) {
        qCWarning(kvConsole) << "player" << player + 1 << "cannot drop the event made ready:" << e.what();
    }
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

    // The next event is ready to sound at its second: the player waits for it.
    if (state.ReadyRow >= 0)
        return;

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
    state.ElapsedMs = 0;
    state.LengthMs = 0;
    state.Repeat = 0;
    state.HasFile = false;
    state.ShownFile.clear();
    state.ShownEvent.clear();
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
    CancelReady(player);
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
    if (startAt.isValid() && state.Mixer)
        state.Channel->PlayAt(OutputTimeOf(state, startAt));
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
    CancelReady(player);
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
