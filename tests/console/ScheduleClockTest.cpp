#include "AudioAnalysis.h"
#include "DataFolderSetup.h"
#include "DayRules.h"
#include "DmData.h"
#include "PlaybackFixture.h"
#include "WindowControls.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>

namespace
{

const QDate Thursday(2026, 3, 5);

} // namespace

// The schedule tables in the program's data folder, with the events a test places.
class ScheduleClockTest : public PlaybackFixture
{
protected:
    void SetUp() override
    {
        PlaybackFixture::SetUp();
        SetupDataFolder(DataDir());
        app->Data = std::make_unique<TDM>();
        db = QSqlDatabase::addDatabase("QSQLITE", "schedule-clock-test");
        db.setDatabaseName(DataDir() + "schedule.db");
        ASSERT_TRUE(db.open());
    }
    void TearDown() override
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("schedule-clock-test");
        app->Data.reset();
        PlaybackFixture::TearDown();
    }

    void exec(const QString& sql, const QVariantList& values)
    {
        QSqlQuery query(db);
        query.prepare(sql);
        for (const QVariant& v : values)
            query.addBindValue(v);
        ASSERT_TRUE(query.exec()) << qPrintable(query.lastError().text());
    }

    // An event with one file, placed into a library for a player.
    void addEvent(const QString& id, const QString& start, const QString& end, const QString& file,
                  int player = 0, int playMode = 0, const QString& library = "DAY00",
                  const QString& type = "00")
    {
        exec("INSERT INTO EventLib (EventID, EventName, StartTime, EndTime, PlayMode, Volume) "
             "VALUES (?, ?, ?, ?, ?, ?)",
             {id, "事件" + id, start, end, playMode, 100});
        exec("INSERT INTO FileLib (EventID, PlayDegree, AudioFile, PlayTimes) VALUES (?, ?, ?, ?)",
             {id, "0001", audioFile(file, 60000), 1});
        exec("INSERT INTO Timerlib (ID, EventID, PlayerId, EventType) VALUES (?, ?, ?, ?)",
             {library, id, player, type});
    }

    void tickAt(const QString& time, const QDate& date = Thursday)
    {
        Clock::setFixed(QDateTime(date, QTime::fromString(time, "HH:mm:ss.zzz")));
        clock->Tick();
    }

    QString playingFile(int player)
    {
        return playing(player) ? QFileInfo(channel(player)->FileName()).fileName() : QString();
    }

    QSqlDatabase db;
};

TEST(ScheduleClockPlacement, TicksFallJustAfterEachHalfSecond)
{
    const int offset = TScheduleClock::TickOffsetMs;
    const std::pair<int, int> cases[] = {{0, 500 + offset},     {offset, 500},
                                         {7, 500 + offset - 7}, {499, 1 + offset},
                                         {500, 500 + offset},   {999, 1 + offset}};
    for (auto [msec, delay] : cases)
        EXPECT_EQ(TScheduleClock::DelayToNextTick(msec), delay) << msec;
}

TEST_F(ScheduleClockTest, EventPlaysFromItsStartTickUntilTheFirstTickAtItsEnd)
{
    addEvent("E1", "08:00:00", "08:30:00", "bell.wav");
    Clock::setFixed(QDateTime(Thursday, QTime(7, 59, 0)));
    kvtest::runItem(*form, 0, 0)->trigger();
    ASSERT_EQ(form->Slot(0).EventList->topLevelItemCount(), 1);

    tickAt("07:59:58.504");
    EXPECT_EQ(playingFile(0), "");
    tickAt("08:00:00.004");
    EXPECT_EQ(playingFile(0), "bell.wav");
    EXPECT_EQ(form->Slot(0).FileName->text(), "[事件E1] bell");
    EXPECT_EQ(kvtest::control<QLabel>(*form, "LabelCurrTime")->text(), "08:00:00");
    tickAt("08:00:00.504");
    tickAt("08:29:59.504");
    EXPECT_EQ(playingFile(0), "bell.wav");
    tickAt("08:30:00.004");
    EXPECT_EQ(playingFile(0), "");
    EXPECT_EQ(form->Slot(0).FileName->text(), AppTitle);
}

// An idle player gets its event ready at the tick before the event's second: the card
// plays silence up to the second and the file's first frame at it. A player that still
// plays at that tick is left alone until the second.
TEST_F(ScheduleClockTest, AnIdlePlayerIsHeardFromTheEventsSecond)
{
    addEvent("E1", "08:00:00", "08:30:00", "loud.wav");
    addEvent("E2", "08:00:05", "08:30:00", "next.wav");
    waveFile("loud.wav", 60000, 44100, 2, 16, {8000, 8000});
    Clock::setFixed(QDateTime(Thursday, QTime(7, 59, 0)));
    kvtest::runItem(*form, 0, 0)->trigger();

    tickAt("07:59:58.504");
    EXPECT_EQ(playingFile(0), "");
    sound->SetCapture(true);
    tickAt("07:59:59.004");
    EXPECT_EQ(playingFile(0), "loud.wav");
    advance(400, 0);
    tickAt("07:59:59.504");
    EXPECT_EQ(playingFile(0), "loud.wav");
    advance(400, 0);
    advance(400, 0);
    tickAt("08:00:00.004");
    EXPECT_EQ(playingFile(0), "loud.wav");
    EXPECT_EQ(core->Info(0).Event.EventID, "E1");
    const auto heard = kvtest::SplitStereo(sound->Captured(0));
    const auto first =
        std::find_if(heard.Left.begin(), heard.Left.end(), [](int16_t s) { return s != 0; });
    ASSERT_NE(first, heard.Left.end()) << "nothing heard";
    EXPECT_NEAR(double(first - heard.Left.begin()), 996 * 44.1, 1);

}

// A player still sounding at the tick before an event's second plays on up to the
// second, and the event's first file takes over there, frame for frame; until then the
// player is what it was. A player stopped meanwhile sounds nothing at the second.
TEST_F(ScheduleClockTest, ABusyPlayerHandsOverToTheNextEventOnItsSecond)
{
    addEvent("E1", "08:00:00", "08:30:00", "first.wav");
    addEvent("E2", "08:00:05", "08:30:00", "next.wav");
    addEvent("E3", "08:00:09", "08:30:00", "third.wav");
    waveFile("first.wav", 60000, 44100, 2, 16, {8000, 8000});
    waveFile("next.wav", 60000, 44100, 2, 16, {3000, 3000});
    Clock::setFixed(QDateTime(Thursday, QTime(7, 59, 0)));
    kvtest::runItem(*form, 0, 0)->trigger();
    tickAt("08:00:00.004");
    ASSERT_EQ(playingFile(0), "first.wav");
    for (int i = 0; i < 10; ++i)
        advance(400, 0);

    sound->SetCapture(true);
    tickAt("08:00:04.004");
    tickAt("08:00:04.504");
    EXPECT_EQ(playingFile(0), "first.wav");
    EXPECT_EQ(core->Info(0).Event.EventID, "E1");
    EXPECT_EQ(form->Slot(0).FileName->text(), "[事件E1] first");
    for (int i = 0; i < 3; ++i)
        advance(400, 0);
    tickAt("08:00:05.004");
    EXPECT_EQ(playingFile(0), "next.wav");
    EXPECT_EQ(core->Info(0).Event.EventID, "E2");
    EXPECT_EQ(form->Slot(0).FileName->text(), "[事件E2] next");
    advance(400, 0);
    const auto heard = kvtest::SplitStereo(sound->Captured(0)).Left;
    const auto handover = std::find_if(heard.begin(), heard.end(), [](int16_t s) { return s != 8000; });
    ASSERT_NE(handover, heard.end());
    EXPECT_NEAR(double(handover - heard.begin()), 996 * 44.1, 1);
    EXPECT_TRUE(std::all_of(handover, heard.end(), [](int16_t s) { return s == 3000; }));

    // Ready for E3, then the timed mode is left before its second.
    tickAt("08:00:08.004");
    operatorAnswers.answers = {MsgAnswer::Yes};
    kvtest::stopItem(*form, 0, 0)->trigger();
    sound->ClearCapture();
    for (int i = 0; i < 5; ++i)
        advance(400, 0);
    EXPECT_EQ(kvtest::Peak(kvtest::SplitStereo(sound->Captured(0)).Left), 0);
}

TEST_F(ScheduleClockTest, OfTwoEventsStartingTogetherTheLaterListedOneStarts)
{
    // Rows in start order; same start times at positions 2 and 3, then at 1 and 2.
    struct Case {
        QStringList starts;
        QString expected;
    };
    const Case cases[] = {
        {{"08:00:00", "09:00:00", "09:00:00"}, "f1.wav"},
        {{"09:00:00", "09:00:00", "10:00:00"}, "f1.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.starts.join(' ')));
        exec("DELETE FROM EventLib", {});
        exec("DELETE FROM FileLib", {});
        exec("DELETE FROM Timerlib", {});
        core->Info(0).TimedRunning = false;
        for (int i = 0; i < c.starts.size(); ++i)
            addEvent(QString("S%1").arg(i), c.starts[i], "11:00:00", QString("f%1.wav").arg(i));
        Clock::setFixed(QDateTime(Thursday, QTime(7, 0, 0)));
        kvtest::runItem(*form, 0, 0)->trigger();
        // The rows of equal start come in the order the query gives; name them by row.
        QTreeWidget* events = form->Slot(0).EventList;
        for (int i = 0; i < events->topLevelItemCount(); ++i)
            exec(
                "UPDATE FileLib SET AudioFile = ? WHERE EventID = ?",
                {programDir.path() + QString("/f%1.wav").arg(i), events->topLevelItem(i)->text(3)});
        tickAt("09:00:00.004");
        EXPECT_EQ(playingFile(0), c.expected);
        EXPECT_EQ(core->Info(0).Event.EventIndex, 1);
    }
}

TEST_F(ScheduleClockTest, ALaterEventCutsInAndThePlayerStaysSilentAfterIt)
{
    addEvent("A", "09:00:00", "10:00:00", "long.wav");
    addEvent("B", "09:30:00", "09:45:00", "short.wav");
    Clock::setFixed(QDateTime(Thursday, QTime(8, 0, 0)));
    kvtest::runItem(*form, 1, 0)->trigger();

    tickAt("09:00:00.004");
    EXPECT_EQ(playingFile(0), "long.wav");
    tickAt("09:30:00.004");
    EXPECT_EQ(playingFile(0), "short.wav");
    tickAt("09:44:59.504");
    EXPECT_EQ(playingFile(0), "short.wav");
    for (const char* t : {"09:45:00.004", "09:50:00.004", "10:00:00.004", "10:00:01.004"}) {
        tickAt(t);
        EXPECT_EQ(playingFile(0), "") << t;
    }
}

TEST_F(ScheduleClockTest, ANewDayReloadsEveryTimedPlayer)
{
    addEvent("N", "23:00:00", "23:59:59", "night.wav");
    // Player 2 follows the week template: nothing on Thursdays, a morning bell on Fridays.
    addEvent("F", "00:00:10", "00:05:00", "friday.wav", 1, 0, "WEEK06", "01");
    core->Info(1).ModuleType = 1;
    Clock::setFixed(QDateTime(Thursday, QTime(22, 0, 0)));
    kvtest::runItem(*form, 0, 2)->trigger();
    EXPECT_EQ(form->Slot(1).EventList->topLevelItemCount(), 0);

    tickAt("23:00:00.004");
    EXPECT_EQ(playingFile(0), "night.wav");
    tickAt("00:00:00.004", Thursday.addDays(1));
    EXPECT_EQ(kvtest::control<QLabel>(*form, "LabelCurrDate")->text(),
              " " + DateText(Thursday.addDays(1)));
    EXPECT_EQ(core->Today().WeekDay, 6);
    EXPECT_EQ(core->Today().Day, 6);
    EXPECT_EQ(playingFile(0), "");
    EXPECT_EQ(form->Slot(0).EventList->topLevelItemCount(), 1);
    ASSERT_EQ(form->Slot(1).EventList->topLevelItemCount(), 1);
    tickAt("00:00:10.004", Thursday.addDays(1));
    EXPECT_EQ(playingFile(1), "friday.wav");
}

TEST_F(ScheduleClockTest, AnEventAtMidnightStartsInTheMidnightTick)
{
    addEvent("M", "00:00:00", "00:05:00", "midnight.wav");
    Clock::setFixed(QDateTime(Thursday, QTime(23, 0, 0)));
    kvtest::runItem(*form, 0, 0)->trigger();
    tickAt("23:59:59.504");
    tickAt("00:00:00.004", Thursday.addDays(1));
    EXPECT_EQ(playingFile(0), "midnight.wav");
    EXPECT_EQ(core->Info(0).Event.StartTime, QTime(0, 0, 0));
}

// Timed mode switched on while the day's first event is due or under way.
TEST_F(ScheduleClockTest, AnEventDueAtStartUpStartsWithinItsSecondOrTwoSecondsLater)
{
    struct Case {
        const char* switchedOn;
        QStringList ticks;   // after switching on, the last one must find the bell playing
        const char* silentAt; // a tick before that which is still silent, if any
    };
    const QList<Case> cases = {
        {"08:00:00.300", {"08:00:00.504"}, nullptr},  // the start second's next tick
        {"08:00:00.700", {"08:00:01.004"}, nullptr},  // its last half second: the next second
        // under way: two seconds on (made ready at the tick a second before that)
        {"08:00:05.200", {"08:00:05.504", "08:00:06.504", "08:00:07.004"}, "08:00:05.504"},
    };
    addEvent("E", "08:00:00", "08:30:00", "bell.wav");
    for (const Case& c : cases) {
        kvtest::stopItem(*form, 0, 0)->trigger(); // manual: stops what played
        Clock::setFixed(QDateTime(Thursday, QTime::fromString(c.switchedOn, "HH:mm:ss.zzz")));
        kvtest::runItem(*form, 0, 0)->trigger();
        for (const QString& t : c.ticks) {
            tickAt(t);
            if (c.silentAt && t == c.silentAt) {
                EXPECT_EQ(playingFile(0), "") << c.switchedOn << " " << qPrintable(t);
            }
        }
        EXPECT_EQ(playingFile(0), "bell.wav") << c.switchedOn;
    }
}

TEST_F(ScheduleClockTest, ShutdownStartsInItsSecondOnly)
{
    QStringList started;
    clock->StartProgram = [&](const QString& program, const QStringList& arguments,
                              const QString& folder) {
        started << program + " " + arguments.join(' ') + " in " + folder;
        return true;
    };
    app->Settings.Params.CloseFlag = true;
    app->Settings.Params.CloseTime = "23:00:00";
    tickAt("23:00:00.004"); // no shutdown program: nothing
    EXPECT_TRUE(started.isEmpty());

    QFile program(ProgramDir() + "feradyne");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    tickAt("22:59:59.504");
    tickAt("23:00:00.004");
    tickAt("23:00:01.004");
    EXPECT_EQ(started, QStringList({ProgramDir() + "feradyne ExitWindows in " + ProgramDir()}));
}

// The shutdown program starts once a day, at the first tick at or after its time: also
// when no tick fell in its second, never again that day (a clock stepped back), not
// when the console starts after the time.
TEST_F(ScheduleClockTest, ShutdownStartsOnceADayAtTheFirstTickAtOrAfterItsTime)
{
    int started = 0;
    clock->StartProgram = [&](const QString&, const QStringList&, const QString&) {
        ++started;
        return true;
    };
    QFile program(ProgramDir() + "feradyne");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    app->Settings.Params.CloseFlag = true;
    app->Settings.Params.CloseTime = "23:00:00";

    const struct {
        const char* time;
        int day; // after Thursday
        int started;
    } ticks[] = {
        {"22:59:59.504", 0, 0}, {"23:00:01.004", 0, 1}, // a late tick skipped 23:00:00
        {"23:00:01.504", 0, 1}, {"22:59:59.504", 0, 1}, // stepped back over it
        {"23:00:00.004", 0, 1}, {"22:59:59.504", 1, 1}, {"23:00:00.004", 1, 2},
    };
    for (const auto& t : ticks) {
        tickAt(t.time, Thursday.addDays(t.day));
        EXPECT_EQ(started, t.started) << t.time << " +" << t.day;
    }

    // A console started after the time.
    TScheduleClock late(*core);
    late.StartProgram = clock->StartProgram;
    Clock::setFixed(QDateTime(Thursday.addDays(2), QTime(23, 30, 0, 4)));
    late.Tick();
    EXPECT_EQ(started, 2);
}

TEST_F(ScheduleClockTest, TimedModeOnAndOffFromTheMenus)
{
    addEvent("E1", "08:00:00", "08:30:00", "bell.wav", 1);
    core->Info(1).Title = "二楼大厅";
    kvtest::control<QMenu>(*form, "PopupMenuRun")->actions()[1]->trigger();
    EXPECT_TRUE(core->Info(1).TimedRunning);
    EXPECT_EQ(form->Slot(1).Panel->title(), "二楼大厅[日库模板]");
    EXPECT_EQ(form->Slot(1).Notebook->currentIndex(), 0);
    EXPECT_FALSE(form->AllCallTicked(1));
    EXPECT_EQ(form->Slot(1).EventList->topLevelItemCount(), 1);
    // Choosing the checked item again leaves the player and its check as they are.
    kvtest::runItem(*form, 0, 1)->trigger();
    EXPECT_TRUE(kvtest::runItem(*form, 0, 1)->isChecked());
    EXPECT_FALSE(kvtest::stopItem(*form, 1, 1)->isChecked());

    // "所有播放器" under 定时停止 asks once, and No keeps timed mode.
    kvtest::runItem(*form, 0, 0)->trigger();
    operatorAnswers.answers = {MsgAnswer::No};
    kvtest::stopItem(*form, 0, 2)->trigger();
    EXPECT_TRUE(core->Info(0).TimedRunning && core->Info(1).TimedRunning);
    operatorAnswers.messages.clear();
    kvtest::stopItem(*form, 0, 2)->trigger();
    ASSERT_EQ(operatorAnswers.messages.size(), 1);
    EXPECT_EQ(operatorAnswers.messages[0].text, "是否要中断定时播放引擎?");
    EXPECT_EQ(operatorAnswers.messages[0].icon, MsgIcon::Question);
    EXPECT_FALSE(core->Info(0).TimedRunning || core->Info(1).TimedRunning);
    EXPECT_EQ(form->Slot(1).Panel->title(), "二楼大厅");
    EXPECT_EQ(form->Slot(1).Notebook->currentIndex(), 1);
    EXPECT_EQ(form->Slot(1).EventList->topLevelItemCount(), 0);
    EXPECT_TRUE(form->AllCallTicked(1));
    EXPECT_TRUE(kvtest::stopItem(*form, 1, 1)->isChecked());
    EXPECT_FALSE(kvtest::runItem(*form, 1, 1)->isChecked());
}

TEST_F(ScheduleClockTest, EachPanelSaysWhetherItsPlayerIsTimed)
{
    const auto state = [this](int player) { return form->Slot(player).TimedState->text(); };
    EXPECT_EQ(state(0), "定时已停止");
    EXPECT_EQ(state(1), "定时已停止");
    kvtest::runItem(*form, 0, 1)->trigger();
    EXPECT_EQ(state(0), "定时已停止");
    EXPECT_EQ(state(1), "定时运行");
    EXPECT_TRUE(form->Slot(1).TimedState->isVisibleTo(form->Slot(1).Panel));
    kvtest::stopItem(*form, 0, 1)->trigger();
    EXPECT_EQ(state(1), "定时已停止");

    // A player set to start timed says so from the start.
    app->Settings.Players[0].StartUp = true;
    TConsoleCore restartedCore(*app);
    TCardMainForm restarted(restartedCore);
    EXPECT_EQ(restarted.Slot(0).TimedState->text(), "定时运行");
    EXPECT_EQ(restarted.Slot(1).TimedState->text(), "定时已停止");
}

TEST_F(ScheduleClockTest, TheStatusBarShowsTodaysDayRuleWhileAPlayerIsTimed)
{
    TDayRule rule;
    rule.Name = "运动会";
    rule.First = rule.Last = Thursday;
    {
        const TDatabase schedule = TDatabase::open(DataDir(), ScheduleDatabase);
        TTransaction transaction(schedule);
        InsertDayRule(schedule, rule);
        transaction.commit();
    }
    const QLabel* label = kvtest::control<QLabel>(*form, "LabelDayRule");
    EXPECT_FALSE(label->isVisibleTo(form.get()));
    kvtest::runItem(*form, 0, 0)->trigger();
    EXPECT_EQ(label->text(), "今日休息: 运动会");
    EXPECT_TRUE(label->isVisibleTo(form.get()));
    // A player out of timed mode has no day to change.
    operatorAnswers.answers = {MsgAnswer::Yes};
    kvtest::stopItem(*form, 0, 0)->trigger();
    EXPECT_FALSE(label->isVisibleTo(form.get()));
}

TEST_F(ScheduleClockTest, TimedModeCannotChangeDuringABroadcast)
{
    core->Info(1).TimedRunning = true;
    core->Broadcast().Active = true;
    kvtest::runItem(*form, 0, 2)->trigger();
    kvtest::stopItem(*form, 0, 2)->trigger();
    core->Broadcast().Active = false;
    EXPECT_FALSE(core->Info(0).TimedRunning);
    EXPECT_TRUE(core->Info(1).TimedRunning);
    ASSERT_EQ(operatorAnswers.messages.size(), 2);
    for (const auto& message : operatorAnswers.messages) {
        EXPECT_EQ(message.text, "请停止全呼广播,才能改变状态!");
        EXPECT_EQ(message.icon, MsgIcon::Information);
        EXPECT_EQ(message.title, form->windowTitle());
    }
}

TEST_F(ScheduleClockTest, EventsStartFromTheDaysLoadWhenTheTablesCannotBeReadAtTheirSecond)
{
    addEvent("E1", "08:00:00", "08:30:00", "bell.wav");
    addEvent("E2", "08:00:00", "08:30:00", "bell2.wav", 1);
    Clock::setFixed(QDateTime(Thursday, QTime(7, 0, 0)));
    kvtest::runItem(*form, 0, 2)->trigger();
    exec("DROP TABLE FileLib", {}); // a database server away, say
    core->ClockTimer()->start();

    tickAt("07:59:59.504");
    tickAt("08:00:00.004");
    EXPECT_TRUE(core->ClockTimer()->isActive());
    EXPECT_EQ(playingFile(0), "bell.wav");
    EXPECT_EQ(playingFile(1), "bell2.wav");
    core->ClockTimer()->stop();
}

TEST_F(ScheduleClockTest, ALateTickStartsTheEventItSkipped)
{
    addEvent("E1", "08:00:00", "08:00:02", "over.wav"); // over before the late tick
    addEvent("E2", "08:00:01", "08:30:00", "bell.wav");
    Clock::setFixed(QDateTime(Thursday, QTime(7, 59, 0)));
    kvtest::runItem(*form, 0, 0)->trigger();

    tickAt("07:59:58.504");
    tickAt("08:00:03.004"); // three seconds late
    EXPECT_EQ(playingFile(0), "bell.wav");
    EXPECT_EQ(core->Info(0).Event.EventID, "E2");
    EXPECT_EQ(form->Slot(0).FileName->text(), "[事件E2] bell");
    tickAt("08:00:03.504");
    tickAt("08:00:04.004");
    EXPECT_EQ(playingFile(0), "bell.wav");
    EXPECT_EQ(core->Player(0).Started, QList<int>({1}));
}

TEST_F(ScheduleClockTest, AWallClockSteppedBackStartsNoEventTwice)
{
    addEvent("A", "08:00:00", "08:30:00", "a.wav");
    addEvent("B", "08:00:10", "08:30:00", "b.wav");
    Clock::setFixed(QDateTime(Thursday, QTime(7, 59, 0)));
    kvtest::runItem(*form, 0, 0)->trigger();
    tickAt("08:00:00.004");
    EXPECT_EQ(playingFile(0), "a.wav");
    tickAt("08:00:10.004");
    EXPECT_EQ(playingFile(0), "b.wav");
    tickAt("08:00:20.004");

    // The wall clock goes back 30 s and runs over both starts again: the event under way
    // plays on, and neither starts a second time.
    for (int s = 0; s <= 30; ++s) {
        tickAt(QTime(7, 59, 50).addSecs(s).toString("HH:mm:ss") + ".004");
        EXPECT_EQ(playingFile(0), "b.wav") << s;
    }
    EXPECT_EQ(core->Info(0).Event.EventID, "B");
    EXPECT_EQ(core->Player(0).Started, QList<int>({0, 1}));
}

TEST_F(ScheduleClockTest, AnUnreadableScheduleAtMidnightLeavesTheClockTicking)
{
    const QDate friday = Thursday.addDays(1);
    addEvent("N", "00:00:05", "00:30:00", "night.wav");
    Clock::setFixed(QDateTime(Thursday, QTime(23, 0, 0)));
    kvtest::runItem(*form, 0, 0)->trigger();
    exec("ALTER TABLE EventLib RENAME TO EventLibAway", {});
    core->ClockTimer()->start();

    tickAt("00:00:00.004", friday);
    EXPECT_TRUE(core->ClockTimer()->isActive());
    EXPECT_TRUE(core->Player(0).Events.isEmpty());
    ASSERT_EQ(operatorAnswers.messages.size(), 1); // told once, without waiting for an answer
    EXPECT_EQ(operatorAnswers.messages[0].icon, MsgIcon::Warning);
    tickAt("00:00:00.504", friday);
    EXPECT_TRUE(core->ClockTimer()->isActive());
    EXPECT_EQ(operatorAnswers.messages.size(), 1);

    // The next tick after the tables are back reads the day, and its event plays.
    exec("ALTER TABLE EventLibAway RENAME TO EventLib", {});
    tickAt("00:00:01.004", friday);
    ASSERT_EQ(core->Player(0).Events.size(), 1);
    EXPECT_EQ(form->Slot(0).EventList->topLevelItemCount(), 1);
    tickAt("00:00:05.004", friday);
    EXPECT_EQ(playingFile(0), "night.wav");
    EXPECT_TRUE(core->ClockTimer()->isActive());
    core->ClockTimer()->stop();
}
