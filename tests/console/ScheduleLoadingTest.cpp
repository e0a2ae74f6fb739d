/*
 * Tests how the console core loads a player's schedule for today. The library key comes from the
 * player's template type and the shared Today date, and events are sorted by start time. The first
 * event of the day, if already under way, is moved to two seconds after the clock. Unreadable
 * tables are reported through the scheduleUnreadable signal and never put to the operator. The
 * fixture builds a fresh data module and a windowless core for every test; each test creates the
 * tables with setUpTables, fills them with the kvtest helpers, then sets ModuleType and Today
 * before loading.
 */
#include "ScheduleLoading.h"
#include "ConsoleCore.h"
#include "ConsoleFixture.h"
#include "DmData.h"
#include "EventFileOrder.h"
#include "HelpMenu.h"
#include "MainUnit.h"
#include "OtherSchemaVersion.h"
#include "ScheduleClock.h"
#include "ScheduleKeys.h"
#include "ScheduleRows.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTreeWidget>
#include <memory>

using kvtest::addEntry;
using kvtest::addEvent;
using kvtest::addFile;

namespace
{
class ScheduleLoadingTest : public ConsoleFixture
{
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        // The data module is created before the core, and TearDown releases them in the reverse
        // order.
        dm = std::make_unique<TDM>();            // on the fixture's program folder
        core = std::make_unique<TConsoleCore>(); // no window
    }
    void TearDown() override
    {
        core.reset();
        dm.reset();
        ConsoleFixture::TearDown();
    }

    // Creates the schedule tables in the data folder; a test that skips this sees a folder with no
    // database.
    void setUpTables() { SetupDataFolder(DataDir()); }
    // Returns a reference into the core's player, so it shows the result of each later load; index
    // 0 is the first player.
    const QList<TScheduledEvent>& events(int player) { return core->Player(player).Events; }

    // "start-end" of every event of player 1.
    QStringList times()
    {
        QStringList texts;
        for (const TScheduledEvent& e : events(0))
            texts.append(TimeText(e.StartTime) + "-" + TimeText(e.EndTime));
        return texts;
    }

    QString makeFile(const QString& relative)
    {
        // Creates an empty file under the program folder and returns its full path, so files meant
        // to exist are really on disk.
        return kvtest::makeEmptyFile(programDir.path(), relative);
    }

    std::unique_ptr<TDM> dm;
    std::unique_ptr<TConsoleCore> core;
};
} // namespace

TEST_F(ScheduleLoadingTest, ThePlayersTemplateAndTodaySelectTheLibrary)
{
    setUpTables();
    const QString dir = DataDir();
    const QStringList libraries = {"DAY00",   "WEEK01",   "WEEK05",  "MONTH05",
                                   "MONTH08", "YEAR0305", "YEAR0308"};
    // Each library gets its own event, numbered i + 1 and starting an hour after the previous one
    // (DAY00 at 11:00, YEAR0308 at 17:00). The type code comes from the prefix: DAY gives 00, WEEK
    // 01, MONTH 02 and anything else, here YEAR, 03.
    for (int i = 0; i < libraries.size(); ++i) {
        const QString id = EventIdText(i + 1);
        addEvent(dir, id, libraries[i], QString::asprintf("%.2d:00:00", 11 + i),
                 QString::asprintf("%.2d:30:00", 11 + i));
        const QString code = libraries[i].startsWith("DAY")     ? "00"
                             : libraries[i].startsWith("WEEK")  ? "01"
                             : libraries[i].startsWith("MONTH") ? "02"
                                                                : "03";
        addEntry(dir, libraries[i], id, 0, code);
    }
    // The right key under another type code, and the right library for the other player.
    addEvent(dir, "00000100", "wrong type", "09:00:00", "09:30:00");
    addEntry(dir, "YEAR0305", "00000100", 0, "02");
    addEvent(dir, "00000101", "other player", "09:00:00", "09:30:00");
    addEntry(dir, "YEAR0305", "00000101", 1, "03");

    struct Case {
        int moduleType;
        QDate date;
        QStringList names;
    };
    // Worked keys: type 3 on 5 March uses month and day (YEAR0305), type 2 the day of the month
    // (MONTH05), and type 1 the weekday counted from Sunday as 01, so Thursday is 05. Type 7
    // matches no library, yet the load still succeeds with an empty list. The decoys under
    // YEAR0305 are never picked.
    const QList<Case> cases = {
        {3, QDate(2026, 3, 5), {"YEAR0305"}}, // a Thursday
        {2, QDate(2026, 3, 5), {"MONTH05"}},  {1, QDate(2026, 3, 5), {"WEEK05"}},
        {1, QDate(2026, 3, 8), {"WEEK01"}},                               // a Sunday
        {0, QDate(2026, 3, 8), {"DAY00"}},    {7, QDate(2026, 3, 8), {}}, // no library at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moduleType);
        // EventIndex is set to 3 before each load, so the test can see the load reset it to -1.
        core->Info(0).ModuleType = uint8_t(c.moduleType);
        core->Info(0).Event.EventIndex = 3;
        // Today is shared state that the load reads to choose the library.
        Today = DatePartsOf(c.date);
        EXPECT_TRUE(core->LoadTodaySchedule(0));
        QStringList names;
        for (const TScheduledEvent& e : events(0))
            names.append(e.EventName);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(core->Info(0).Event.EventIndex, -1);
    }
    // No case, not even the empty one, puts a message to the operator.
    EXPECT_TRUE(operatorAnswers.messages.isEmpty());
}

TEST_F(ScheduleLoadingTest, EventsHoldTheirFieldsInStartOrder)
{
    setUpTables();
    const QString dir = DataDir();
    // Event 00000001 is added first but starts later, so sorting by start time must place it
    // second. The last two numbers are the play mode and the volume: mode 1 is expected as
    // RandomRepeating and mode 2 as InOrderRepeating.
    addEvent(dir, "00000001", "午休", "12:00:00", "13:00:00", 2, 60);
    addEvent(dir, "00000002", "早操", "08:00:00", "08:30:00", 1, 100);
    addEntry(dir, "DAY00", "00000001", 1, "00");
    addEntry(dir, "DAY00", "00000002", 1, "00");
    core->Info(1).ModuleType = 0;
    // The stale placeholder must be replaced, not appended to; the size check of 2 proves it.
    core->Player(1).Events = {TScheduledEvent{}}; // stale

    ASSERT_TRUE(core->LoadTodaySchedule(1));
    ASSERT_EQ(events(1).size(), 2);
    const TScheduledEvent& first = events(1)[0];
    EXPECT_EQ(first.StartTime, QTime(8, 0, 0));
    EXPECT_EQ(first.EndTime, QTime(8, 30, 0));
    EXPECT_EQ(first.EventName, "早操");
    EXPECT_EQ(first.EventID, "00000002");
    EXPECT_EQ(first.PlayMode, TPlayMode::RandomRepeating);
    EXPECT_EQ(first.Volume, 100);
    EXPECT_EQ(events(1)[1].EventID, "00000001");
    EXPECT_EQ(events(1)[1].PlayMode, TPlayMode::InOrderRepeating);
    EXPECT_EQ(events(1)[1].Volume, 60);
}

TEST_F(ScheduleLoadingTest, OnlyTheFirstEventUnderWayStartsTwoSecondsFromNow)
{
    setUpTables();
    struct Case {
        QList<std::pair<QString, QString>> events;
        QStringList expected;
    };
    // The clock stands at 10:00:00.
    const QList<Case> cases = {
        {{{"09:00:00", "11:00:00"}}, {"10:00:02-11:00:00"}},
        {{{"09:00:00", "10:00:01"}}, {"09:00:00-10:00:01"}},
        {{{"10:00:00", "10:00:03"}}, {"10:00:00-10:00:03"}}, // due now: not under way
        {{{"10:00:00", "10:00:02"}}, {"10:00:00-10:00:02"}},
        {{{"10:00:01", "11:00:00"}}, {"10:00:01-11:00:00"}},
        {{{"08:00:00", "09:00:00"}, {"09:30:00", "11:00:00"}},
         {"08:00:00-09:00:00", "09:30:00-11:00:00"}},
    };
    // Event ids are numbered across all cases, so ids never repeat in the shared tables.
    int next = 1;
    for (int k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        // Each case has its own month-template key for day k + 1, and Today.Day is set to match,
        // so a case reads only its own events. With the clock at 10:00:00, 09:00-11:00 becomes
        // 10:00:02-11:00:00. An event ending at or before 10:00:02, or starting at 10:00:00, keeps
        // its times. The last case keeps 09:30-11:00 because it is not the day's first event.
        const QString key = LibraryKey(TemplateMonth, k + 1);
        for (int i = 0; i < cases[k].events.size(); ++i) {
            const QString id = EventIdText(next++);
            addEvent(DataDir(), id, id, cases[k].events[i].first, cases[k].events[i].second);
            addEntry(DataDir(), key, id, 0, "02");
        }
        core->Info(0).ModuleType = TemplateMonth;
        Today.Day = int16_t(k + 1);
        ASSERT_TRUE(core->LoadTodaySchedule(0));
        EXPECT_EQ(times(), cases[k].expected);
    }
}

TEST_F(ScheduleLoadingTest, UnreadableTablesAreReportedAtEveryAttempt)
{
    // Argument 0 of each emission is the player index; argument 1 tells whether the load came from
    // the clock.
    QSignalSpy unreadable(core.get(), &TConsoleCore::scheduleUnreadable);
    core->Player(0).Events = {TScheduledEvent{}}; // stale
    // The data folder holds no database: the setup step has not run.
    EXPECT_FALSE(core->LoadTodaySchedule(0));
    // The stale event is dropped even though the load failed.
    EXPECT_TRUE(events(0).isEmpty());
    ASSERT_EQ(unreadable.size(), 1);
    EXPECT_EQ(unreadable[0][0].toInt(), 0);
    EXPECT_FALSE(unreadable[0][1].toBool()); // not from the clock: the operator is asked

    unreadable.clear();
    // The retrying load reports every failed attempt, so 101 emissions mean 101 attempts before it
    // gives up.
    EXPECT_FALSE(core->LoadTodayScheduleRetrying(0));
    EXPECT_EQ(unreadable.size(), 101);

    // Once the tables exist the same data module reads them.
    setUpTables();
    unreadable.clear();
    EXPECT_TRUE(core->LoadTodayScheduleRetrying(0));
    // No emission means the first attempt succeeded.
    EXPECT_TRUE(unreadable.isEmpty());
    EXPECT_TRUE(operatorAnswers.messages.isEmpty()); // the core asks nobody
}

TEST_F(ScheduleLoadingTest, EventFilesAreReadInPlayOrderSkippingMissingOnes)
{
    setUpTables();
    const QString dir = DataDir();
    addEvent(dir, "00000001", "一", "08:00:00", "09:00:00");
    // Appends folder names until the path is at least 140 characters long; the assertion then
    // checks that the full path has more than 127.
    QString deep = "音乐";
    while (deep.size() < 140)
        deep += "/一个相当长的文件夹名字";
    const QString longPath = makeFile(deep + "/第一首歌.mp3");
    ASSERT_GT(longPath.size(), 127);
    const QString a = makeFile("a.mp3");
    const QString b = makeFile("b.wav");
    // The arguments are the event id, the file number, the path and the play count.
    addFile(dir, "00000001", "0001", a, 2);
    addFile(dir, "00000001", "0002", programDir.path() + "/gone.mp3", 1);
    addFile(dir, "00000001", "0003", longPath, 3);
    addFile(dir, "00000001", "0004", b, 4);
    // The designer's play-order dialog moves the last file to the top.
    RewriteEventFiles(TDatabase::open(dir, ScheduleDatabase), "00000001",
                      {{b, 4}, {a, 2}, {programDir.path() + "/gone.mp3", 1}, {longPath, 3}});

    // An event none of whose files exist.
    addEvent(dir, "00000099", "九十九", "10:00:00", "11:00:00");
    // This event's only file does not exist.
    addFile(dir, "00000099", "0001", programDir.path() + "/gone.mp3", 1);
    addEntry(dir, "DAY00", "00000001", 0, "00");
    addEntry(dir, "DAY00", "00000099", 0, "00");
    const QList<TScheduledEvent> day = ReadTodaysEventRows(0, 0);
    ASSERT_EQ(day.size(), 2);

    TPlayerInformation info;
    // An old entry is put in first, so the checks show that UseEventFiles replaces the list rather
    // than adding to it.
    EventFileAdd(info, "/old.mp3", 1);
    UseEventFiles(info, day[0].Files);
    const auto& files = info.FileList;
    // The missing gone.mp3 is skipped, and the rest keep the rewritten order b, a, long path, each
    // with its own play count.
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].Path, b);
    EXPECT_EQ(files[0].PlayTimes, 4);
    EXPECT_EQ(files[1].Path, a);
    EXPECT_EQ(files[2].Path, longPath);
    EXPECT_EQ(files[2].PlayTimes, 3);

    // An event none of whose files exist gives an empty list.
    UseEventFiles(info, day[1].Files);
    // The list ends up empty instead of keeping the first event's files.
    EXPECT_TRUE(info.FileList.isEmpty());
}

TEST_F(ScheduleLoadingTest, UnreadableEventFilesRaiseToTheCaller)
{
    setUpTables();
    addEvent(DataDir(), "00000001", "一", "08:00:00", "09:00:00");
    addEntry(DataDir(), "DAY00", "00000001", 0, "00");
    {
        // A separate named connection drops only the file table, so the event rows can still be
        // read but the file lookup fails. The block ends the QSqlDatabase copy before
        // removeDatabase is called, as Qt requires.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "drop-file-table");
        db.setDatabaseName(DataDir() + "schedule.db");
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec("DROP TABLE FileLib"));
    }
    QSqlDatabase::removeDatabase("drop-file-table");
    // Direct readers get EDatabaseError; LoadTodaySchedule turns it into a false result with no
    // message to the operator.
    EXPECT_THROW(ReadTodaysEventRows(0, 0), EDatabaseError);
    // A day whose files cannot be read is not loaded: the player has no events.
    EXPECT_FALSE(core->LoadTodaySchedule(0));
    EXPECT_TRUE(core->Player(0).Events.isEmpty());
    EXPECT_TRUE(operatorAnswers.messages.isEmpty());
}

TEST_F(ScheduleLoadingTest, StartUpPlayersGetTodaysScheduleWhenTheMainWindowIsBuilt)
{
    // PlayerSettings is shared state; only the first player is set to start up.
    PlayerSettings[0].StartUp = true;
    {
        // Building the window runs the retrying load for each start-up player, and with no tables
        // each of the 101 attempts shows a warning.
        TCardMainForm form; // no tables yet: every attempt is reported
        ASSERT_EQ(operatorAnswers.messages.size(), 101);
        const auto& message = operatorAnswers.messages.first();
        EXPECT_EQ(message.title, AppTitle);
        EXPECT_EQ(message.icon, MsgIcon::Warning);
        EXPECT_EQ(message.text, ScheduleFailureText());
        // The text must be exactly two lines: a fixed first line and a second line that starts
        // with a fixed prefix.
        const QStringList lines = message.text.split('\n');
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], "不能启动定时引擎,请安装BDE数据库引擎!");
        EXPECT_TRUE(lines[1].startsWith("下载地址:")) << qPrintable(lines[1]);
    }
    operatorAnswers.messages.clear();
    setUpTables();
    addEvent(DataDir(), "00000001", "早操", "11:00:00", "11:30:00");
    addEntry(DataDir(), "DAY00", "00000001", 0, "00");
    addEntry(DataDir(), "DAY00", "00000001", 1, "00");
    // Both players have the entry, but only the second starts up, so only slot 1 lists the event;
    // column 2 holds the event name.
    PlayerSettings[0].StartUp = false;
    PlayerSettings[1].StartUp = true;
    TCardMainForm form;
    EXPECT_TRUE(operatorAnswers.messages.isEmpty());
    EXPECT_EQ(form.Slot(0).EventList->topLevelItemCount(), 0);
    ASSERT_EQ(form.Slot(1).EventList->topLevelItemCount(), 1);
    EXPECT_EQ(form.Slot(1).EventList->topLevelItem(0)->text(2), "早操");
}

TEST_F(ScheduleLoadingTest, ASchemaOfAnotherVersionIsRefusedSayingWhatToDo)
{
    setUpTables();
    addEvent(DataDir(), "00000001", "早操", "11:00:00", "11:30:00");
    addEntry(DataDir(), "DAY00", "00000001", 0, "00");
    PlayerSettings[0].StartUp = true;
    // For both an older and a newer stored version, the message must contain the helper's refusal
    // text, the first player gets no events, and the stored version must still match what the
    // helper expects.
    for (const bool older : {true, false}) {
        SCOPED_TRACE(older ? "older" : "newer");
        operatorAnswers.messages.clear();
        const kvtest::OtherSchemaVersion other(DataDir(), ScheduleDatabase, older);
        TCardMainForm form;
        ASSERT_FALSE(operatorAnswers.messages.isEmpty());
        const QString& text = operatorAnswers.messages.first().text;
        EXPECT_TRUE(text.contains(other.refusal())) << qPrintable(text);
        EXPECT_EQ(form.Slot(0).EventList->topLevelItemCount(), 0);
        EXPECT_EQ(other.stored(), other.expectedStored());
    }
}

TEST_F(ScheduleLoadingTest, ARefreshReloadsOnlyAPlayerWhoseDayChangedAndKeepsEventsItCannotRead)
{
    setUpTables();
    const QString dir = DataDir();
    addEvent(dir, "00000001", "早操", "08:00:00", "08:30:00");
    addEntry(dir, "DAY00", "00000001", 0, "00");
    addEntry(dir, "DAY00", "00000001", 1, "00");
    // Entering timed mode loads each player's day, so each player starts with the one event.
    for (int p = 0; p < PlayerCount; ++p) {
        core->Info(p).ModuleType = TemplateDay;
        core->Clock().EnterTimedMode(p);
        ASSERT_EQ(events(p).size(), 1);
    }
    // Argument 0 of each emission is the index of the player whose list changed.
    QSignalSpy lists(core.get(), &TConsoleCore::eventListChanged);
    // Unchanged: nobody is disturbed (a reload would clear the list first).
    core->RefreshTimedPlayers();
    EXPECT_TRUE(lists.isEmpty());

    // Player 2's day changed: only player 2 loads again.
    addEvent(dir, "00000002", "午休", "12:00:00", "12:30:00");
    addEntry(dir, "DAY00", "00000002", 1, "00");
    core->RefreshTimedPlayers();
    EXPECT_EQ(events(0).size(), 1);
    EXPECT_EQ(events(1).size(), 2);
    for (const auto& signal : lists)
        EXPECT_EQ(signal[0].toInt(), 1);

    // A changed start time counts as a change.
    {
        // The edit sits inside a block, so the table goes out of scope before the refresh reads
        // the data.
        TTable t;
        t.open(dir, "EventLib");
        ASSERT_TRUE(t.findKey({"00000001"}));
        t.edit();
        t.fieldByName("StartTime").setAsString("07:55:00");
        t.post();
    }
    core->RefreshTimedPlayers();
    // value(0) returns a default event on an empty list, so a failure shows up as a wrong time
    // rather than a crash.
    EXPECT_EQ(events(0).value(0).StartTime, QTime(7, 55, 0));

    // Tables that cannot be read leave every player its events.
    ASSERT_TRUE(QFile::remove(dir + "schedule.db"));
    dm = std::make_unique<TDM>(); // a connection open on the removed file would still read it
    // The refresh fails to read the tables, and each player keeps its earlier 1 and 2 events.
    core->RefreshTimedPlayers();
    EXPECT_EQ(events(0).size(), 1);
    EXPECT_EQ(events(1).size(), 2);
}
