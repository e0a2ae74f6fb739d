#include "ScheduleLoading.h"
#include "../store/ScheduleRows.h"
#include "ConsoleFixture.h"
#include "DmData.h"
#include "EventFileOrder.h"
#include "MainUnit.h"
#include "PlayerSlot.h"
#include "ScheduleKeys.h"

#include <QFile>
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
        dm = std::make_unique<TDM>(); // on the fixture's program folder
        slot.EventList = &eventList;
        eventList.setColumnCount(6);
    }
    void TearDown() override
    {
        dm.reset();
        ConsoleFixture::TearDown();
    }

    void setUpTables() { SetupDataFolder(DataDir()); }

    // "start-end" of every entry.
    QStringList times() const
    {
        QStringList texts;
        for (int i = 0; i < eventList.topLevelItemCount(); ++i)
            texts.append(eventList.topLevelItem(i)->text(0) + "-" +
                         eventList.topLevelItem(i)->text(1));
        return texts;
    }

    QString makeFile(const QString& relative)
    {
        return kvtest::makeEmptyFile(programDir.path(), relative);
    }

    QTreeWidget eventList;
    TPlayerSlot slot;
    std::unique_ptr<TDM> dm;
};
} // namespace

TEST_F(ScheduleLoadingTest, ThePlayersTemplateAndTodaySelectTheLibrary)
{
    setUpTables();
    const QString dir = DataDir();
    const QStringList libraries = {"DAY00",   "WEEK01",   "WEEK05",  "MONTH05",
                                   "MONTH08", "YEAR0305", "YEAR0308"};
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
    const QList<Case> cases = {
        {3, QDate(2026, 3, 5), {"YEAR0305"}}, // a Thursday
        {2, QDate(2026, 3, 5), {"MONTH05"}},  {1, QDate(2026, 3, 5), {"WEEK05"}},
        {1, QDate(2026, 3, 8), {"WEEK01"}},                               // a Sunday
        {0, QDate(2026, 3, 8), {"DAY00"}},    {7, QDate(2026, 3, 8), {}}, // no library at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moduleType);
        PlayerInfo[0].ModuleType = uint8_t(c.moduleType);
        PlayerInfo[0].Event.EventIndex = 3;
        Today = DatePartsOf(c.date);
        EXPECT_TRUE(LoadTodaySchedule(0, slot));
        QStringList names;
        for (int i = 0; i < eventList.topLevelItemCount(); ++i)
            names.append(eventList.topLevelItem(i)->text(2));
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(PlayerInfo[0].Event.EventIndex, -1);
    }
    EXPECT_TRUE(operatorAnswers.messages.isEmpty());
}

TEST_F(ScheduleLoadingTest, EntriesHoldTheSixColumnsInStartOrder)
{
    setUpTables();
    const QString dir = DataDir();
    addEvent(dir, "00000001", "午休", "12:00:00", "13:00:00", 2, 60);
    addEvent(dir, "00000002", "早操", "08:00:00", "08:30:00", 1, 100);
    addEntry(dir, "DAY00", "00000001", 1, "00");
    addEntry(dir, "DAY00", "00000002", 1, "00");
    PlayerInfo[1].ModuleType = 0;
    new QTreeWidgetItem(&eventList, QStringList{"stale"});

    ASSERT_TRUE(LoadTodaySchedule(1, slot));
    ASSERT_EQ(eventList.topLevelItemCount(), 2);
    const QStringList columns = {"08:00:00", "08:30:00", "早操", "00000002", "1", "100"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(eventList.topLevelItem(0)->text(c), columns[c]) << c;
    EXPECT_EQ(eventList.topLevelItem(1)->text(3), "00000001");
    EXPECT_EQ(eventList.topLevelItem(1)->text(4), "2");
    EXPECT_EQ(eventList.topLevelItem(1)->text(5), "60");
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
        {{{"10:00:00", "10:00:03"}}, {"10:00:02-10:00:03"}},
        {{{"10:00:00", "10:00:02"}}, {"10:00:00-10:00:02"}},
        {{{"10:00:01", "11:00:00"}}, {"10:00:01-11:00:00"}},
        {{{"08:00:00", "09:00:00"}, {"09:30:00", "11:00:00"}},
         {"08:00:00-09:00:00", "09:30:00-11:00:00"}},
    };
    int next = 1;
    for (int k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        const QString key = LibraryKey(TemplateMonth, k + 1);
        for (int i = 0; i < cases[k].events.size(); ++i) {
            const QString id = EventIdText(next++);
            addEvent(DataDir(), id, id, cases[k].events[i].first, cases[k].events[i].second);
            addEntry(DataDir(), key, id, 0, "02");
        }
        PlayerInfo[0].ModuleType = TemplateMonth;
        Today.Day = int16_t(k + 1);
        ASSERT_TRUE(LoadTodaySchedule(0, slot));
        EXPECT_EQ(times(), cases[k].expected);
    }
}

TEST_F(ScheduleLoadingTest, UnreadableTablesAreReportedAtEveryAttempt)
{
    new QTreeWidgetItem(&eventList, QStringList{"stale"});
    // The data folder holds no database: the setup step has not run.
    EXPECT_FALSE(LoadTodaySchedule(0, slot));
    EXPECT_EQ(eventList.topLevelItemCount(), 0);
    ASSERT_EQ(operatorAnswers.messages.size(), 1);
    const auto& message = operatorAnswers.messages.first();
    EXPECT_EQ(message.title, AppTitle);
    EXPECT_EQ(message.icon, MsgIcon::Warning);
    const QStringList lines = message.text.split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "不能启动定时引擎,请安装BDE数据库引擎!");
    EXPECT_TRUE(lines[1].startsWith("下载地址:")) << qPrintable(lines[1]);

    operatorAnswers.messages.clear();
    EXPECT_FALSE(LoadTodayScheduleRetrying(0, slot));
    EXPECT_EQ(operatorAnswers.messages.size(), 101);

    // Once the tables exist the same data module reads them.
    setUpTables();
    operatorAnswers.messages.clear();
    EXPECT_TRUE(LoadTodayScheduleRetrying(0, slot));
    EXPECT_TRUE(operatorAnswers.messages.isEmpty());
}

TEST_F(ScheduleLoadingTest, EventFilesAreReadInPlayOrderSkippingMissingOnes)
{
    setUpTables();
    const QString dir = DataDir();
    addEvent(dir, "00000001", "一", "08:00:00", "09:00:00");
    QString deep = "音乐";
    while (deep.size() < 140)
        deep += "/一个相当长的文件夹名字";
    const QString longPath = makeFile(deep + "/第一首歌.mp3");
    ASSERT_GT(longPath.size(), 127);
    const QString a = makeFile("a.mp3");
    const QString b = makeFile("b.wav");
    addFile(dir, "00000001", "0001", a, 2);
    addFile(dir, "00000001", "0002", programDir.path() + "/gone.mp3", 1);
    addFile(dir, "00000001", "0003", longPath, 3);
    addFile(dir, "00000001", "0004", b, 4);
    // The designer's play-order dialog moves the last file to the top.
    RewriteEventFiles(TDatabase::open(dir, ScheduleDatabase), "00000001",
                      {{b, 4}, {a, 2}, {programDir.path() + "/gone.mp3", 1}, {longPath, 3}});

    EventFileAdd(PlayerInfo[1], "/old.mp3", 1);
    QList<int> played;
    LoadEventFiles(1, "00000001", [&](int player) {
        played.append(player);
        EXPECT_EQ(PlayerInfo[1].FileList.size(), 3); // filled before playback starts
    });
    EXPECT_EQ(played, QList<int>({1}));
    const auto& files = PlayerInfo[1].FileList;
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].Path, b);
    EXPECT_EQ(files[0].PlayTimes, 4);
    EXPECT_EQ(files[1].Path, a);
    EXPECT_EQ(files[2].Path, longPath);
    EXPECT_EQ(files[2].PlayTimes, 3);

    // An event none of whose files exist still hands over to playback, with nothing.
    LoadEventFiles(1, "00000099", [&](int player) { played.append(player); });
    EXPECT_TRUE(PlayerInfo[1].FileList.isEmpty());
    EXPECT_EQ(played.size(), 2);
}

TEST_F(ScheduleLoadingTest, UnreadableEventFilesRaiseToTheCaller)
{
    EventFileAdd(PlayerInfo[0], "/old.mp3", 1);
    bool played = false;
    EXPECT_THROW(LoadEventFiles(0, "00000001", [&](int) { played = true; }), EDatabaseError);
    EXPECT_FALSE(played);
    EXPECT_TRUE(PlayerInfo[0].FileList.isEmpty());
    EXPECT_TRUE(operatorAnswers.messages.isEmpty());
}

TEST_F(ScheduleLoadingTest, StartUpPlayersGetTodaysScheduleWhenTheMainWindowIsBuilt)
{
    PlayerInfo[0].StartUp = true;
    {
        TCardMainForm form; // no tables yet: every attempt is reported
        EXPECT_EQ(operatorAnswers.messages.size(), 101);
    }
    operatorAnswers.messages.clear();
    setUpTables();
    addEvent(DataDir(), "00000001", "早操", "11:00:00", "11:30:00");
    addEntry(DataDir(), "DAY00", "00000001", 0, "00");
    addEntry(DataDir(), "DAY00", "00000001", 1, "00");
    PlayerInfo[0].StartUp = false;
    PlayerInfo[1].StartUp = true;
    TCardMainForm form;
    EXPECT_TRUE(operatorAnswers.messages.isEmpty());
    EXPECT_EQ(form.Slot(0).EventList->topLevelItemCount(), 0);
    ASSERT_EQ(form.Slot(1).EventList->topLevelItemCount(), 1);
    EXPECT_EQ(form.Slot(1).EventList->topLevelItem(0)->text(2), "早操");
}
