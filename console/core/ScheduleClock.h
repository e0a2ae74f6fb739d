#pragma once
// The schedule clock: the half-second tick of TimerFindTime that shows the time, starts
// the timed shutdown, notices a new day, starts each event at its second and stops a
// player outside its event; and the switching of players into and out of timed mode.
// A part of TConsoleCore; runs on the main thread.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTime>
#include <chrono>
#include <functional>
#include <optional>

class TConsoleCore;
struct TScheduledEvent;

class TScheduleClock : public QObject
{
    Q_OBJECT
public:
    explicit TScheduleClock(TConsoleCore& core);

    // One tick at the time the clock seam gives.
    void Tick();
    // The level meters' timer: the tick runs here once its time has come, so that the
    // main thread is not woken for it on its own; its own timer, set ShareMs later, is
    // the net when no such wake-up comes.
    void TickIfDue();
    // The players of a run or stop item's Tag: 0 player 1, 1 player 2, 2 both.
    static QList<int> PlayersOfTag(int tag);
    // Puts a player into timed mode afresh: stopped, its event lists emptied, today's
    // schedule loaded (or the events just `read` from the tables taken). Also the way
    // back from an all-call broadcast.
    void EnterTimedMode(int player, const struct TScheduledDay* read = nullptr);
    // Takes a player out of timed mode: stopped, its lists emptied, its file closed.
    void LeaveTimedMode(int player);

    // Milliseconds from a moment msec into its second to the next tick, which falls
    // just after the next whole or half second.
    static int DelayToNextTick(int msec);
    // How far after the whole and half second the ticks are placed.
    static constexpr int TickOffsetMs = 2;
    // How much later than its time a tick may come on another timer's wake-up (the
    // level meters' interval).
    static constexpr int ShareMs = 100;
    // A tick that comes later than this after ShareMs past its time is logged with its
    // delay.
    static constexpr int LateTickMs = 100;

    // Starts a program detached; the shutdown goes through it. Tests replace it.
    std::function<bool(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory)>
        StartProgram;

private:
    // Starts the shutdown program once a day, at the first tick at or after CloseTime.
    void Shutdown(const QDate& date, const QTime& now);
    // `second`: the tick's whole second as an instant (ms since the epoch); `moment` the
    // tick's time.
    void RunPlayer(int player, qint64 second, const QDateTime& moment, bool newDay);
    // Starts an event; with `startAt`, ahead of its second: its first file is made ready
    // now and sounds from then, and its start is logged at that second. The start is
    // logged when a file was handed to the card, else why the event is silent.
    void StartEvent(int player, int row, const QDateTime& startAt = {});
    // An idle player whose next event starts at the next second gets it ready now, so
    // that its first sample is heard at the second.
    void ReadyNextSecond(int player, qint64 second, const QDateTime& moment);
    // The other events the clock's change moved onto the instant of the event at `row`
    // are passed over for today, and logged so.
    void PassOverMovedWith(int player, int row);
    void LogEventStart(int player);
    // Logs the end of the event a player was in, once.
    void EndEvent(int player);

    TConsoleCore& m_core;
    // When the timer's next tick is due (the steady clock), while the timer runs.
    std::optional<std::chrono::steady_clock::time_point> m_tickDue;
    // The previous tick's wall date and second (held as UTC, so never converted), and
    // the day the shutdown was started.
    QDateTime m_lastTick;
    QDate m_shutdownDay;
};
