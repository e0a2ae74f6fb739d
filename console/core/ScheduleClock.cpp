#include "ScheduleClock.h"

#include "Clock.h"
#include "CommUtils.h"
#include "ConsoleApp.h"
#include "ConsoleCore.h"
#include "ConsoleLog.h"
#include "PlayLog.h"
#include "Playback.h"
#include "ScheduleLoading.h"
#include "cbDSMixerChannel.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <exception>

namespace
{

const QString ShutdownProgram = QStringLiteral("feradyne");

// Re-enables the clock's timer when the tick leaves, however it leaves.
class TTimerResume
{
public:
    using TDue = std::optional<std::chrono::steady_clock::time_point>;
    TTimerResume(QTimer* timer, TDue& due)
        : m_timer(timer), m_due(due), m_wasActive(timer->isActive())
    {
        m_timer->stop();
    }
    ~TTimerResume()
    {
        m_due.reset();
        if (!m_wasActive)
            return;
        const int delay = TScheduleClock::DelayToNextTick(Clock::now().time().msec());
        m_timer->setInterval(delay + TScheduleClock::ShareMs);
        m_timer->start();
        m_due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay);
    }
    TTimerResume(const TTimerResume&) = delete;
    TTimerResume& operator=(const TTimerResume&) = delete;

private:
    QTimer* m_timer;
    TDue& m_due;
    bool m_wasActive;
};

// The whole second of an instant (milliseconds since the epoch).
qint64 SecondOf(qint64 ms)
{
    return ms - ms % 1000;
}

// The row of the event that a tick in the second `at` (an instant) starts: the first
// starting then, searched from the second row on and the first row last; -1 when none.
// Events that a change of the clock moved onto that instant give way to one that starts
// there by itself; among themselves the one meant to start last wins, as it would have
// cut the others.
int RowStartingAt(const QList<TScheduledEvent>& events, qint64 at)
{
    const int count = int(events.size());
    int moved = -1;
    for (int i = 1; i <= count; ++i) {
        const int row = i % count;
        const TScheduledEvent& e = events.at(row);
        if (e.StartAt != at)
            continue;
        if (!e.Moved)
            return row;
        if (moved < 0 || e.StartTime > events.at(moved).StartTime)
            moved = row;
    }
    return moved;
}

// The shutdown time of the settings; invalid when the text is not "%.2d:%.2d:%.2d".
QTime CloseTimeOf(const QString& text)
{
    const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    return time.isValid() && TimeText(time) == text ? time : QTime();
}

} // namespace

TScheduleClock::TScheduleClock(TConsoleCore& core) : QObject(&core), m_core(core)
{
    setObjectName("ScheduleClock");
    StartProgram = [](const QString& program, const QStringList& arguments,
                      const QString& workingDirectory) {
        return QProcess::startDetached(program, arguments, workingDirectory);
    };
}

QList<int> TScheduleClock::PlayersOfTag(int tag)
{
    if (tag >= 0 && tag < PlayerCount)
        return {tag};
    if (tag == PlayerCount)
        return {0, 1};
    return {};
}

int TScheduleClock::DelayToNextTick(int msec)
{
    const int phase = (msec % 500 + 500) % 500;
    return 500 - phase + TickOffsetMs;
}

void TScheduleClock::TickIfDue()
{
    if (m_tickDue && std::chrono::steady_clock::now() >= *m_tickDue && m_core.ClockTimer()->isActive())
        Tick();
}

void TScheduleClock::Tick()
{
    if (m_tickDue) {
        // A busy main thread holds the clock back: the log says by how much, so that a
        // late or missed start can be explained.
        const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - *m_tickDue)
                              .count();
        if (late > LateTickMs + ShareMs)
            qCWarning(kvConsole) << "the schedule clock's tick came" << late << "ms late";
    }
    TTimerResume resume(m_core.ClockTimer(), m_tickDue);

    const QDateTime moment = Clock::now();
    const QTime time = moment.time();
    const QTime now(time.hour(), time.minute(), time.second());
    const QString nowText = TimeText(now);
    m_core.ShowTime(now);

    const QDate date = moment.date();
    Shutdown(date, now);
    m_lastTick = QDateTime(date, now, Qt::UTC); // the wall time as shown, never converted

    const bool newDay = date.day() != m_core.Today().Day;
    if (newDay) {
        m_core.Today() = DatePartsOf(date);
        m_core.ShowDate(date);
    }

    const qint64 second = SecondOf(moment.toMSecsSinceEpoch());
    for (int p = 0; p < PlayerCount; ++p) {
        try {
            RunPlayer(p, second, moment, newDay);
        } catch (const std::exception& e) {
            // A failed event start (an unreadable schedule, say) leaves this player
            // silent; the other player and the next tick go on.
            qCWarning(kvConsole) << "player" << p + 1 << "event start failed at" << nowText << ":"
                                 << e.what();
            PlayLog::Write(QStringLiteral("事件启动失败 %1：原因见程序日志").arg(PlayerName(p)));
        }
    }
}

void TScheduleClock::Shutdown(const QDate& date, const QTime& now)
{
    // Once a day, at the first tick at or after the time: also when no tick fell in its
    // second (a late tick, a clock change or step forward over it); never twice, also not
    // when a change back or a step back shows the time again. A console started after
    // the time does not shut down.
    const TParamInfo& params = m_core.App().Settings.Params;
    if (!params.CloseFlag || m_shutdownDay == date)
        return;
    const QTime close = CloseTimeOf(params.CloseTime);
    if (!close.isValid() || now < close)
        return;
    const bool reached = m_lastTick.isValid()
                             ? (m_lastTick.date() < date || m_lastTick.time() < close)
                             : now == close;
    if (!reached)
        return;
    const QString program = ProgramDir() + ShutdownProgram;
    if (!QFileInfo(program).isFile() || !StartProgram)
        return;
    m_shutdownDay = date;
    if (!StartProgram(program, {"ExitWindows"}, ProgramDir()))
        qCWarning(kvConsole) << "the shutdown program" << program << "could not be started";
}

void TScheduleClock::RunPlayer(int player, qint64 second, const QDateTime& moment, bool newDay)
{
    TPlayerState& state = m_core.Player(player);
    TPlayerInformation& info = state.Info;
    if (!info.TimedRunning)
        return;
    // A player taking part in an all-call broadcast belongs to the broadcast until it
    // ends; the broadcast's stop sequence reloads its schedule.
    if (state.InBroadcast) {
        state.NextSecond = second + 1000;
        return;
    }

    if (newDay || state.ScheduleMissing) {
        // Also a player whose list was empty today gets tomorrow's events. A schedule
        // that could not be read is tried again at every tick. The new day's events are
        // looked at in this same tick: one due at 00:00:00 starts on its second.
        if (newDay) {
            EndEvent(player);
            m_core.Playback().StopAndResetLabels(player);
        }
        if (!m_core.LoadTodaySchedule(player, true))
            return;
    }
    const qint64 first = state.NextSecond;
    state.NextSecond = second + 1000;
    const QList<TScheduledEvent>& events = state.Events;
    const int count = int(events.size());
    if (count == 0)
        return;

    // A late tick starts, in start order, the events whose second it skipped and that
    // still run, as the ticks it missed would have. An event is started once a day, also
    // when the wall clock steps back over its start. Times are instants: a change of the
    // zone's offset skips or repeats no second of them.
    for (int row = 0; row < count; ++row) {
        const TScheduledEvent& e = events.at(row);
        // Of the events a change forward moved onto one instant, only the one that
        // RowStartingAt gives starts; it passes over the others.
        if (e.StartAt >= first && e.StartAt < second && e.EndAt > second &&
            !state.Started.contains(row) && (!e.Moved || RowStartingAt(events, e.StartAt) == row)) {
            qCInfo(kvConsole) << "player" << player + 1 << "starts" << e.EventName
                              << "late: the clock skipped to" << moment.time();
            StartEvent(player, row);
        }
    }

    if (state.StartsAt >= 0) {
        // An event made ready ahead: it waits for its second (a clock set back by more
        // than that lets it go).
        const qint64 ahead = (state.StartsAt - second) / 1000;
        if (ahead > 0 && ahead <= 2)
            return;
        LogEventStart(player);
    }

    const int found = RowStartingAt(events, second);
    if (found >= 0) {
        if (!state.Started.contains(found)) {
            m_core.ShowCurrentEvent(player, found);
            StartEvent(player, found);
        }
        return;
    }
    // An event under way is not cut when the wall clock steps back before its start (a
    // time correction): it was started today and would not start again at its second.
    const TEventInformation& current = info.Event;
    const bool steppedBackIntoOpenEvent = state.EventOpen && current.StartAt > second;
    if (current.EndAt <= second || (current.StartAt >= second && !steppedBackIntoOpenEvent)) {
        EndEvent(player);
        m_core.Playback().StopAndResetLabels(player);
    }
    ReadyNextSecond(player, second, moment);
}

void TScheduleClock::ReadyNextSecond(int player, qint64 second, const QDateTime& moment)
{
    TPlayerState& state = m_core.Player(player);
    if (state.InBroadcast || !state.Channel)
        return;
    const qint64 next = second + 1000;
    const QDateTime startAt = Clock::at(next);
    if (startAt.date() != moment.date())
        return; // midnight: the new day's events are loaded then
    // The row that the second's tick will start.
    const int row = RowStartingAt(state.Events, next);
    if (row < 0 || state.Events.at(row).EndAt <= next || state.Started.contains(row))
        return;
    if (state.EventOpen || state.Channel->State() == TChannelState::Playing) {
        // A player that still sounds plays on up to the second, the event's first file
        // ready beside it to take over there; the event starts at the second's tick.
        if (state.ReadyRow != row)
            m_core.Playback().ReadyNextEvent(player, row, startAt);
        return;
    }
    StartEvent(player, row, startAt);
}

void TScheduleClock::StartEvent(int player, int row, const QDateTime& startAt)
{
    TPlayerState& state = m_core.Player(player);
    TPlayerInformation& info = state.Info;
    EndEvent(player);
    // Made ready ahead beside what the player played: the two change places.
    const bool ready = !startAt.isValid() && m_core.Playback().TakeReady(player, row);
    m_core.Playback().StopAndResetLabels(player);
    if (ready)
        std::swap(state.Channel, state.Spare);
    info.Event.EventIndex = row;
    static_cast<TScheduledEvent&>(info.Event) = state.Events.at(row);
    state.Started.append(row);
    PassOverMovedWith(player, row);
    for (const QString& path : UseEventFiles(info, info.Event.Files)) {
        qCWarning(kvConsole) << "player" << player + 1 << "event" << info.Event.EventName
                             << "has a file that is not on disk:" << path;
        PlayLog::FileMissing(player, path);
    }
    const TEventSound sound = m_core.Playback().PlayNextEventFile(player, startAt, ready);
    // The event is open (its end logged) only when it sounds or waits for its card.
    state.EventOpen = sound == TEventSound::Started || sound == TEventSound::WaitingForCard;
    state.SilentWhy = sound == TEventSound::Started ? QString() : EventSoundText(sound);
    if (startAt.isValid())
        state.StartsAt = info.Event.StartAt;
    else
        LogEventStart(player);
}

void TScheduleClock::PassOverMovedWith(int player, int row)
{
    // Events moved onto the same instant by the clock's change, other than the one that
    // starts there, are not heard today; the log says so.
    TPlayerState& state = m_core.Player(player);
    const TScheduledEvent& starting = state.Events.at(row);
    for (int other = 0; other < state.Events.size(); ++other) {
        const TScheduledEvent& e = state.Events.at(other);
        if (other == row || !e.Moved || e.StartAt != starting.StartAt ||
            state.Started.contains(other))
            continue;
        state.Started.append(other);
        PlayLog::EventNotStarted(
            player, e.EventName, TimeText(e.StartTime), TimeText(e.EndTime),
            QStringLiteral("时钟拨快跳过了开始时刻，与「%1」同时顺延，只播放后者")
                .arg(starting.EventName));
    }
}

void TScheduleClock::LogEventStart(int player)
{
    TPlayerState& state = m_core.Player(player);
    const TPlayerInformation& info = state.Info;
    const TEventInformation& event = info.Event;
    state.StartsAt = -1;
    if (event.Moved)
        PlayLog::EventMoved(player, event.EventName, TimeText(event.StartTime),
                            TimeText(Clock::at(event.StartAt).time()));
    if (!state.SilentWhy.isEmpty()) {
        PlayLog::EventSilent(player, event.EventName, TimeText(event.StartTime),
                             TimeText(event.EndTime), state.SilentWhy);
    } else {
        if (state.Channel && state.Channel->Opening()) {
            // Not heard yet: its file is still opening. Logged once it is heard.
            qCInfo(kvConsole) << "player" << player + 1 << "event" << event.EventName
                              << "is due but its file is still opening";
            state.EventStartUnheard = true;
        } else {
            PlayLog::EventStarted(player, event.EventName, TimeText(event.StartTime),
                                  TimeText(event.EndTime));
        }
        if (!state.FileStartsAt.isEmpty())
            m_core.Playback().LogFileStart(player, state.FileStartsAt, false);
    }
    state.FileStartsAt.clear();
    state.SilentWhy.clear();
}

void TScheduleClock::EndEvent(int player)
{
    TPlayerState& state = m_core.Player(player);
    if (state.StartsAt >= 0) {
        // Made ready ahead: its start (or its silence) is logged if its second has come,
        // else nothing is.
        if (Clock::now().toMSecsSinceEpoch() < state.StartsAt) {
            state.StartsAt = -1;
            state.FileStartsAt.clear();
            state.SilentWhy.clear();
            state.EventOpen = false;
            return;
        }
        LogEventStart(player);
    }
    if (state.EventStartUnheard) {
        // Its files never opened in time: nothing of the event was heard.
        state.EventStartUnheard = false;
        state.FileUnheard.clear();
        if (state.EventOpen) {
            state.EventOpen = false;
            const TEventInformation& event = state.Info.Event;
            PlayLog::EventSilent(player, event.EventName, TimeText(event.StartTime),
                                 TimeText(event.EndTime),
                                 state.Channel && state.Channel->Opening()
                                     ? QStringLiteral("事件结束时文件仍未打开")
                                     : EventSoundText(TEventSound::AllRefused));
        }
        return;
    }
    if (!state.EventOpen)
        return;
    state.EventOpen = false;
    PlayLog::EventEnded(player, state.Info.Event.EventName);
}

void TScheduleClock::EnterTimedMode(int player, const TScheduledDay* read)
{
    TPlayerState& state = m_core.Player(player);
    TPlayerInformation& info = state.Info;
    EndEvent(player);
    m_core.Playback().StopAndResetLabels(player);
    state.Events.clear();
    emit m_core.eventListChanged(player);
    EventFileClear(info);
    m_core.ShowProgress(player, 0);
    info.Event.EventName.clear();
    if (read)
        m_core.LoadTodaySchedule(player, false, read);
    else
        m_core.LoadTodayScheduleRetrying(player);
    if (!info.TimedRunning)
        PlayLog::TimedMode(player, true);
    info.TimedRunning = true;
    state.AllCallTick = false;
    m_core.NotifyPlayer(player);
}

void TScheduleClock::LeaveTimedMode(int player)
{
    TPlayerState& state = m_core.Player(player);
    TPlayerInformation& info = state.Info;
    EndEvent(player);
    if (info.TimedRunning)
        PlayLog::TimedMode(player, false);
    info.TimedRunning = false;
    info.ManualPlaying = false;
    m_core.Playback().StopAndResetLabels(player);
    state.AllCallTick = true;
    state.Events.clear();
    emit m_core.eventListChanged(player);
    EventFileClear(info);
    info.Event.EventName.clear();
    m_core.Playback().StopAndClose(player);
    m_core.NotifyPlayer(player);
}
