/*
 * Drives the timed players on each tick of the main form's TimerFindTime: shows the time and date,
 * starts the shutdown program at the configured close time, and for each timed player starts the
 * event whose start time equals the current time text. A new day instead reloads each timed
 * player's schedule. Entering and leaving timed mode clear and refill a player's event list and
 * update its panel, all-call tick and run/stop checks. TTimerResume stops the timer during a tick
 * and restarts it aligned to the next half second.
 */
#include "ScheduleClock.h"

#include "AllCall.h"
#include "Clock.h"
#include "CommUtils.h"
#include "MainUnit.h"
#include "MsgBox.h"
#include "Playback.h"
#include "ScheduleLoading.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>

namespace
{

const QString ShutdownProgram = QStringLiteral("feradyne");

// Tags 0 to PlayerCount-1 name one player, tag PlayerCount names players 0 and 1, and any other
// tag names none.
QList<int> PlayersOfTag(int tag)
{
    if (tag >= 0 && tag < PlayerCount)
        return {tag};
    if (tag == PlayerCount)
        return {0, 1};
    return {};
}

// Re-enables the clock's timer when the tick leaves, however it leaves.
class TTimerResume
{
public:
    // Remembers whether the timer was running before stopping it, so a timer that was stopped
    // stays stopped when the guard ends.
    explicit TTimerResume(QTimer* timer) : m_timer(timer), m_wasActive(timer->isActive())
    {
        m_timer->stop();
    }
    ~TTimerResume()
    {
        if (!m_wasActive)
            return;
        // The delay is computed when the tick ends, so the next tick lands at the same point of
        // the half second however long this tick took.
        m_timer->setInterval(TScheduleClock::DelayToNextTick(Clock::now().time().msec()));
        m_timer->start();
    }
    TTimerResume(const TTimerResume&) = delete;
    TTimerResume& operator=(const TTimerResume&) = delete;

private:
    QTimer* m_timer;
    bool m_wasActive;
};

} // namespace

TScheduleClock::TScheduleClock(TCardMainForm& form, TPlayback& playback)
    : QObject(&form), m_form(form), m_playback(playback)
{
    setObjectName("ScheduleClock");
    StartProgram = [](const QString& program, const QStringList& arguments,
                      const QString& workingDirectory) {
        return QProcess::startDetached(program, arguments, workingDirectory);
    };
}

// Milliseconds to the next half-second boundary plus TickOffsetMs. For msec 1230 the phase is 230
// and the delay 270 plus the offset; for -100 the double modulo gives phase 400 and delay 100 plus
// the offset.
int TScheduleClock::DelayToNextTick(int msec)
{
    const int phase = (msec % 500 + 500) % 500;
    return 500 - phase + TickOffsetMs;
}

void TScheduleClock::Tick()
{
    TTimerResume resume(m_form.TimerFindTime);

    const QDateTime moment = Clock::now();
    const QString now = TimeText(moment.time());
    m_form.LabelCurrTime->setText(now);

    // The time text must equal the close time exactly, and the program starts only when it exists
    // as a file and a starter is set.
    if (ParamInfo.CloseFlag && now == ParamInfo.CloseTime) {
        const QString program = ProgramDir() + ShutdownProgram;
        if (QFileInfo(program).isFile() && StartProgram)
            StartProgram(program, {"ExitWindows"}, ProgramDir());
    }

    const QDate date = moment.date();
    // Only the day of the month is compared with the stored day.
    const bool newDay = date.day() != Today.Day;
    if (newDay) {
        Today = DatePartsOf(date);
        m_form.LabelCurrDate->setText(" " + DateText(date));
    }

    for (int p = 0; p < PlayerCount; ++p) {
        try {
            RunPlayer(p, now, newDay);
        } catch (...) {
            // A failed event start (an unreadable schedule, say) leaves this player
            // silent; the other player and the next tick go on.
        }
    }
}

void TScheduleClock::RunPlayer(int player, const QString& now, bool newDay)
{
    TPlayerInformation& info = PlayerInfo[player];
    TPlayerSlot& slot = m_form.Slot(player);
    // A player taking part in an all-call broadcast belongs to the broadcast until it
    // ends; the broadcast's stop sequence reloads its schedule.
    if (!info.TimedRunning || AllCallFlags[player])
        return;
    QTreeWidget* events = slot.EventList;
    const int count = events->topLevelItemCount();

    if (newDay) {
        // Also a player whose list was empty today gets tomorrow's events.
        m_playback.StopAndResetLabels(player);
        LoadTodaySchedule(player, slot);
        return;
    }
    if (count == 0)
        return;

    // Rows are searched from 1 to count-1 and row 0 last, stopping at the first whose start column
    // equals the time text; with 3 rows the order is 1, 2, 0.
    int found = -1;
    for (int i = 1; i <= count && found < 0; ++i) {
        const int row = i % count;
        if (events->topLevelItem(row)->text(0) == now)
            found = row;
    }
    if (found >= 0) {
        QTreeWidgetItem* item = events->topLevelItem(found);
        events->setCurrentItem(item);
        events->scrollToItem(item);
        // A row that is already the running event is only reselected, so ticks within its starting
        // second do not restart it.
        if (found != info.Event.EventIndex) {
            m_playback.StopAndResetLabels(player);
            info.Event.EventIndex = found;
            TakeOverEvent(player, found);
            LoadEventFiles(player, info.Event.EventID,
                           [this](int p) { m_playback.PlayNextEventFile(p); });
        }
        return;
    }
    // With no row starting now, the player is stopped once the time is no longer strictly between
    // the current event's start and end, compared as strings.
    if (info.Event.EndTime <= now || info.Event.StartTime >= now)
        m_playback.StopAndResetLabels(player);
}

void TScheduleClock::TakeOverEvent(int player, int row)
{
    const QTreeWidgetItem* item = m_form.Slot(player).EventList->topLevelItem(row);
    TEventInformation& event = PlayerInfo[player].Event;
    event.StartTime = item->text(0);
    event.EndTime = item->text(1);
    event.EventName = item->text(2);
    event.EventID = item->text(3);
    // A value that is not a number takes the default, so that the event still plays.
    bool ok = false;
    // For example a mode column "x" gives mode 0, a volume of 150 is bounded to 100, and an
    // unreadable volume gives 100.
    const int mode = item->text(4).trimmed().toInt(&ok);
    event.PlayMode = ok ? int16_t(mode) : int16_t(0);
    const int volume = item->text(5).trimmed().toInt(&ok);
    event.Volume = ok ? int16_t(qBound(0, volume, 100)) : int16_t(100);
}

void TScheduleClock::StartTimed(int tag)
{
    // Players already timed are skipped; a refusal while an all-call is active ends the loop for
    // any remaining players.
    for (int p : PlayersOfTag(tag)) {
        if (PlayerInfo[p].TimedRunning)
            continue;
        if (TAllCall::RefuseWhileActive(&m_form))
            break;
        EnterTimedMode(p);
    }
    // A checkable item toggles itself when chosen; the checks always follow the modes.
    for (int p = 0; p < PlayerCount; ++p)
        m_form.UpdateRunStopChecks(p);
}

void TScheduleClock::EnterTimedMode(int player)
{
    TPlayerInformation& info = PlayerInfo[player];
    TPlayerSlot& slot = m_form.Slot(player);
    m_playback.StopAndResetLabels(player);
    slot.EventList->clear();
    EventFileClear(info);
    slot.TrackBarPos->setValue(0);
    info.Event.EventName.clear();
    // The player is stopped and its list, event files, position and event name are cleared before
    // today's schedule is loaded; only then is it marked timed and its event page shown.
    LoadTodayScheduleRetrying(player, slot);
    info.TimedRunning = true;
    m_form.UpdatePanelCaption(player);
    m_form.SetAllCallTick(player, false);
    slot.Notebook->setCurrentIndex(0);
    m_form.UpdateRunStopChecks(player);
}

void TScheduleClock::StopTimed(int tag)
{
    const QList<int> players = PlayersOfTag(tag);
    for (int p : players) {
        TPlayerInformation& info = PlayerInfo[p];
        if (!info.TimedRunning)
            continue;
        if (TAllCall::RefuseWhileActive(&m_form))
            break;
        // The question is asked only for the tag's first player; any answer but Yes stops the
        // loop, so no player of the tag leaves timed mode.
        if (p == players.first() &&
            ShowMessageBox(&m_form, m_form.windowTitle(), MsgIcon::Question,
                           "是否要中断定时播放引擎?", MsgButtons::YesNo) != MsgAnswer::Yes)
            break;
        TPlayerSlot& slot = m_form.Slot(p);
        info.TimedRunning = false;
        info.ManualPlaying = false;
        m_playback.StopAndResetLabels(p);
        m_form.UpdatePanelCaption(p);
        m_form.SetAllCallTick(p, true);
        slot.EventList->clear();
        EventFileClear(info);
        slot.Notebook->setCurrentIndex(1);
        info.Event.EventName.clear();
        m_playback.StopAndClose(p);
    }
    for (int p = 0; p < PlayerCount; ++p)
        m_form.UpdateRunStopChecks(p);
}
