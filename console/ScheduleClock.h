#pragma once
// The schedule clock: the half-second tick of TimerFindTime that shows the time, starts
// the timed shutdown, notices a new day, starts each event at its second and stops a
// player outside its event; and the switching of players into and out of timed mode
// from the run and stop menus.
#include <QObject>
#include <QStringList>
#include <functional>

class TCardMainForm;
class TPlayback;

class TScheduleClock : public QObject
{
    Q_OBJECT
public:
    TScheduleClock(TCardMainForm& form, TPlayback& playback);

    // One tick at the time the clock seam gives.
    void Tick();
    // The run items: Tag 0 player 1, 1 player 2, 2 both.
    void StartTimed(int tag);
    // The stop items, with the operator's confirmation.
    void StopTimed(int tag);
    // Puts a player into timed mode afresh: stopped, its event lists emptied, today's
    // schedule loaded. Also the way back from an all-call broadcast.
    void EnterTimedMode(int player);

    // Milliseconds from a moment msec into its second to the next tick, which falls
    // just after the next whole or half second.
    static int DelayToNextTick(int msec);
    // How far after the whole and half second the ticks are placed.
    static constexpr int TickOffsetMs = 2;

    // Starts a program detached; the shutdown goes through it. Tests replace it.
    std::function<bool(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory)>
        StartProgram;

private:
    void RunPlayer(int player, const QString& now, bool newDay);
    void TakeOverEvent(int player, int row);

    TCardMainForm& m_form;
    TPlayback& m_playback;
};
