#include "ScheduleClock.h"

#include "Clock.h"
#include "CommUtils.h"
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
        m_timer->setInterval(delay);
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

int SecondOfDay(const QTime& time)
{
    return time.msecsSinceStartOfDay() / 1000;
}

// The row of the event that a tick at `time` starts: the first starting then, searched
// from the second row on and the first row last; -1 when none.
int RowStartingAt(const QList<TScheduledEvent>& events, const QTime& time)
{
    const int count = int(events.size());
    for (int i = 1; i <= count; ++i)
        if (events.at(i % count).StartTime == time)
            return i % count;
    return -1;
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

void TScheduleClock::Tick()
{
    if (m_tickDue) {
        // A busy main thread holds the clock back: the log says by how much, so that a
        // late or missed start can be explained.
        const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - *m_tickDue)
                              .count();
        if (late > LateTickMs)
            qCWarning(kvConsole) << "the schedule clock's tick came" << late << "ms late";
    }
    TTimerResume resume(m_core.ClockTimer(), m_tickDue);

    const QDateTime moment = Clock::now();
    const QTime time = moment.time();
    const QTime now(time.hour(), time.minute(), time.second());
    const QString nowText = TimeText(now);
    m_core.ShowTime(nowText);

    if (ParamInfo.CloseFlag && nowText == ParamInfo.CloseTime) {
        const QString program = ProgramDir() + ShutdownProgram;
        if (QFileInfo(program).isFile() && StartProgram)
            StartProgram(program, {"ExitWindows"}, ProgramDir());
    }

    const QDate date = moment.date();
    const bool newDay = date.day() != Today.Day;
    if (newDay) {
        Today = DatePartsOf(date);
        m_core.ShowDate(" " + DateText(date));
    }

    for (int p = 0; p < PlayerCount; ++p) {
        try {
            RunPlayer(p, now, moment, newDay);
        } catch (const std::exception& e) {
            // A failed event start (an unreadable schedule, say) leaves this player
            // silent; the other player and the next tick go on.
            qCWarning(kvConsole) << "player" << p + 1 << "event start failed at" << nowText << ":"
                                 << e.what();
            PlayLog::Write(QStringLiteral("事件启动失败 %1: %2")
                               .arg(PlayerName(p), QString::fromLocal8Bit(e.what())));
        }
    }
}

void TScheduleClock::RunPlayer(int player, const QTime& now, const QDateTime& moment, bool newDay)
{
    TPlayerState& state = m_core.Player(player);
    TPlayerInformation& info = state.Info;
    if (!info.TimedRunning)
        return;
    // A player taking part in an all-call broadcast belongs to the broadcast until it
    // ends; the broadcast's stop sequence reloads its schedule.
    if (state.InBroadcast) {
        state.NextSecond = SecondOfDay(now) + 1;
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
    const int first = state.NextSecond;
    state.NextSecond = SecondOfDay(now) + 1;
    const QList<TScheduledEvent>& events = state.Events;
    const int count = int(events.size());
    if (count == 0)
        return;

    // A late tick starts, in start order, the events whose second it skipped and that
    // still run, as the ticks it missed would have. An event is started once a day, also
    // when the wall clock steps back over its start.
    for (int row = 0; row < count; ++row) {
        const TScheduledEvent& e = events.at(row);
        const int start = SecondOfDay(e.StartTime);
        if (start >= first && e.StartTime < now && e.EndTime > now &&
            !state.Started.contains(row)) {
            qCInfo(kvConsole) << "player" << player + 1 << "starts" << e.EventName
                              << "late: the clock skipped to" << now;
            StartEvent(player, row);
        }
    }

    if (state.StartsAt.isValid()) {
        // An event made ready ahead: it waits for its second (a clock set back by more
        // than that lets it go).
        const int ahead = now.secsTo(state.StartsAt);
        if (ahead > 0 && ahead <= 2)
            return;
        LogEventStart(player);
    }

    const int found = RowStartingAt(events, now);
    if (found >= 0) {
        if (!state.Started.contains(found)) {
            m_core.ShowCurrentEvent(player, found);
            StartEvent(player, found);
        }
        return;
    }
    // An event under way is not cut when the wall clock steps back before its start (a
    // time correction): it was started today and would not start again at its second.
    const bool steppedBackIntoOpenEvent = state.EventOpen && info.Event.StartTime > now;
    if (info.Event.EndTime <= now || (info.Event.StartTime >= now && !steppedBackIntoOpenEvent)) {
        EndEvent(player);
        m_core.Playback().StopAndResetLabels(player);
    }
    ReadyNextSecond(player, now, moment);
}

void TScheduleClock::ReadyNextSecond(int player, const QTime& now, const QDateTime& moment)
{
    TPlayerState& state = m_core.Player(player);
    if (state.InBroadcast || !state.Channel)
        return;
    const QTime next = now.addSecs(1);
    if (next < now)
        return; // midnight: the new day's events are loaded then
    // The row that the second's tick will start.
    const int row = RowStartingAt(state.Events, next);
    if (row < 0 || state.Events.at(row).EndTime <= next || state.Started.contains(row))
        return;
    const QDateTime startAt(moment.date(), next);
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
    state.EventOpen = true;
    if (startAt.isValid())
        state.StartsAt = info.Event.StartTime;
    else
        LogEventStart(player);
    UseEventFiles(info, info.Event.Files);
    m_core.Playback().PlayNextEventFile(player, startAt, ready);
}

void TScheduleClock::LogEventStart(int player)
{
    TPlayerState& state = m_core.Player(player);
    const TPlayerInformation& info = state.Info;
    state.StartsAt = QTime();
    PlayLog::EventStarted(player, info.Event.EventName, TimeText(info.Event.StartTime),
                          TimeText(info.Event.EndTime));
    if (!state.FileStartsAt.isEmpty())
        PlayLog::FileStarted(player, state.FileStartsAt);
    state.FileStartsAt.clear();
}

void TScheduleClock::EndEvent(int player)
{
    TPlayerState& state = m_core.Player(player);
    if (!state.EventOpen)
        return;
    state.EventOpen = false;
    if (state.StartsAt.isValid()) {
        // Made ready ahead: it sounded if its second has come, else nothing is logged.
        if (Clock::now().time() < state.StartsAt) {
            state.StartsAt = QTime();
            state.FileStartsAt.clear();
            return;
        }
        LogEventStart(player);
    }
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
