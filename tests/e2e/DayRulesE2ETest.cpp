// Day rules heard on the cards: two consoles share a schedule on the database server,
// each playing player 1 from the week libraries on its own null sink. A day off for all
// keeps the first event silent on both; the rule changed by another client (as a
// designer elsewhere writes it) to a make-up day running another weekday plays that
// weekday's event and not today's own; a day off for player 1 added while they run
// silences the next event within a second. Each console's as-played log says why.
#include "ConsoleRun.h"
#include "DataFolderSetup.h"
#include "DayRules.h"
#include "ScheduleKeys.h"
#include "SoundFiles.h"
#include "TestServer.h"

#include <gtest/gtest.h>

using namespace kvtest;

TEST(DayRulesE2E, ADayOffAndAMakeUpDayAreHeardOnBothConsolesAndAChangeWithinASecond)
{
    if (!qEnvironmentVariableIsSet("KV_SOUND_SERVER"))
        GTEST_SKIP() << "no sound server for this run";
    KV_REQUIRE_TEST_SERVER();
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("KV_XDISPLAY"));

    const ServerSchema schema;
    SetupServer(schema.connInfo());
    QTemporaryDir sounds;
    const QString tone = sounds.path() + "/tone.wav";
    ASSERT_TRUE(writeTone(tone, {Rate, 2, 16}, 440, 12000, 4000));

    // The schedule, as a designer elsewhere writes it: four events in the week libraries
    // of today and of tomorrow's weekday, and a day off for all today.
    const QDateTime t0 = QDateTime::currentDateTime();
    const QDate today = t0.date();
    const int todayWeekDay = LibraryWeekDay(today);
    const int otherWeekDay = todayWeekDay % 7 + 1;
    const QString todays = LibraryKey(TemplateWeek, todayWeekDay);
    const QString others = LibraryKey(TemplateWeek, otherWeekDay);
    const QString week = TemplateTypeCode(TemplateWeek);
    const QDateTime s1 = WholeSecond(t0.addSecs(8)); // today's, on the day off
    const QDateTime s2 = s1.addSecs(8);              // the other weekday's, on the make-up day
    const QDateTime s3 = s2.addSecs(5);              // today's, on the make-up day
    const QDateTime s4 = s3.addSecs(6);              // the other weekday's, player 1 off
    if (s4.addSecs(5).date() != today)
        GTEST_SKIP() << "too close to midnight for one day's rules";
    QTemporaryDir designer;
    WriteServerConf(designer.path(), TServerConnInfo(schema.connInfo()));
    AddEvent(designer.path(), "00000001", s1, s1.addSecs(3), tone, todays, week);
    AddEvent(designer.path(), "00000002", s2, s2.addSecs(3), tone, others, week);
    AddEvent(designer.path(), "00000003", s3, s3.addSecs(3), tone, todays, week);
    AddEvent(designer.path(), "00000004", s4, s4.addSecs(3), tone, others, week);
    const TDatabase schedule = TDatabase::open(designer.path(), ScheduleDatabase);
    QString dayOff;
    {
        TTransaction write(schedule);
        dayOff = InsertDayRule(schedule, dayRule("全校放假", today, today));
        write.commit();
    }

    TConsole a, b;
    const QByteArray weekTemplate =
        "[ModuleType]\r\n播放器一=" + QByteArray::number(TemplateWeek) + "\r\n";
    ASSERT_TRUE(a.prepare(schema.connInfo(), 1, weekTemplate));
    ASSERT_TRUE(b.prepare(schema.connInfo(), 2, weekTemplate));
    MonitorRecorder card1("card1", 1);
    MonitorRecorder card2("card2", 1);
    ASSERT_TRUE(card1.started() && card2.started());
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());

    bool madeUp = false, playerOff = false;
    while (QDateTime::currentDateTime() < s4.addSecs(4)) {
        card1.drain(10);
        card2.drain(10);
        ASSERT_TRUE(a.process.running()) << "console A ended early";
        ASSERT_TRUE(b.process.running()) << "console B ended early";
        const QDateTime t = QDateTime::currentDateTime();
        if (!madeUp && t > s1.addSecs(4)) {
            TTransaction write(schedule);
            DeleteDayRule(schedule, dayOff);
            InsertDayRule(schedule,
                          dayRule("运动会补课", today, today, false, AllPlayers, otherWeekDay));
            write.commit();
            madeUp = true;
        }
        if (!playerOff && t > s4.addMSecs(-1500)) {
            TTransaction write(schedule);
            InsertDayRule(schedule, dayRule("一号停播", today, today, false, 0));
            write.commit();
            playerOff = true;
        }
    }
    for (const TCardSound& c : StopCards(card1, card2)) {
        SCOPED_TRACE(c.card);
        EXPECT_LT(c.loudShare(s1.addMSecs(-500), s1.addMSecs(3500)), 0.05) << "the day off";
        EXPECT_GT(c.loudShare(s2.addMSecs(500), s2.addMSecs(2500)), 0.8) << "the make-up day";
        EXPECT_LT(c.loudShare(s3.addMSecs(-500), s3.addMSecs(3500)), 0.05) << "today's own library";
        EXPECT_LT(c.loudShare(s4.addMSecs(-500), s4.addMSecs(3500)), 0.05) << "player 1 off";
    }
    const QString makeUpLine = QStringLiteral("按%1的周库播放").arg(WeekDayName(otherWeekDay));
    for (const TConsole* console : {&a, &b}) {
        const QString log = console->log();
        EXPECT_TRUE(log.contains("今日休息 播放器一: 全校放假, 不播放定时事件")) << qPrintable(log);
        EXPECT_TRUE(log.contains("运动会补课, " + makeUpLine)) << qPrintable(log);
        EXPECT_TRUE(log.contains("今日休息 播放器一: 一号停播")) << qPrintable(log);
    }
}
