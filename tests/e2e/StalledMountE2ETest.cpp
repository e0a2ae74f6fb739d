// A mount that hangs, heard on the cards: the console runs as its own program with player
// 1 on card1 and player 2 on card2, both timed. Player 1's event plays a file from a FUSE
// folder (kv_stallfs) whose reads stop answering a second after its first, as a network
// or USB mount that hangs while it plays; player 2's event five seconds later must sound on its
// second on its own card, the schedule clock's ticks must stay on time, and player 1's stalled file
// is refused at the reader's deadline and its event goes on with its next file.
#include "ConsoleRun.h"
#include "SoundFiles.h"
#include "StallingMount.h"

#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

using namespace kvtest;

TEST(StalledMountE2E, AHungMountHoldsNeitherTheOtherPlayerNorTheClock)
{
    if (!qEnvironmentVariableIsSet("KV_SOUND_SERVER"))
        GTEST_SKIP() << "no sound server for this run";
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("KV_XDISPLAY"));
    QTemporaryDir sounds, disk;
    // Twenty seconds of 440 Hz; its reads hang a second after the first.
    ASSERT_TRUE(writeTone(sounds.path() + "/stall.wav", {Rate, 2, 16}, 440, 12000, 20000));
    const QString next = disk.path() + "/next.wav";
    const QString bell = disk.path() + "/bell.wav";
    ASSERT_TRUE(writeTone(next, {Rate, 2, 16}, 660, 12000, 10000));
    ASSERT_TRUE(writeTone(bell, {Rate, 2, 16}, 880, 12000, 4000));
    StallingMount mount(sounds.path(), 1000);
    if (!mount.mounted("stall.wav"))
        GTEST_SKIP() << "no FUSE mount on this machine (kv_stallfs: " << qPrintable(mount.told())
                     << ")";
    const QString stalled = mount.path("stall.wav");

    TConsole console;
    ASSERT_TRUE(console.prepare(QString(), 1, {}, 2));
    const QString data = console.program + "/data/";
    const QDateTime t0 = QDateTime::currentDateTime();
    const QDateTime s1 = WholeSecond(t0.addSecs(6));
    const QDateTime s2 = s1.addSecs(5);
    if (s2.addSecs(6).date() != t0.date())
        GTEST_SKIP() << "too close to midnight for a day-library event";
    AddEvent(data, "00000001", s1, s1.addSecs(20), stalled);
    addFile(data, "00000001", "0002", next);
    addEvent(data, "00000002", "00000002", s2.time().toString("HH:mm:ss"),
             s2.addSecs(4).time().toString("HH:mm:ss"));
    addFile(data, "00000002", "0001", bell);
    addEntry(data, "DAY00", "00000002", 1, "00");

    MonitorRecorder card1("card1", 1);
    MonitorRecorder card2("card2", 1);
    ASSERT_TRUE(card1.started() && card2.started());
    ASSERT_TRUE(console.start());
    while (QDateTime::currentDateTime() < s2.addSecs(5)) {
        card1.drain(10);
        card2.drain(10);
        ASSERT_TRUE(console.process.running()) << "the console ended early";
    }
    const QList<TCardSound> cards = StopCards(card1, card2);
    EXPECT_TRUE(mount.told().contains("held /stall.wav")) << "no read was held";
    // Player 2 on its second: quiet just before, sounding from a tenth of a second after.
    EXPECT_LT(cards[1].loudShare(s2.addMSecs(-1000), s2.addMSecs(-50)), 0.05);
    EXPECT_GT(cards[1].loudShare(s2.addMSecs(100), s2.addMSecs(3500)), 0.9);
    // Player 1: the stalled file's first part (what was read before the mount hung),
    // then its event's next file.
    EXPECT_GT(cards[0].loudShare(s1.addMSecs(100), s1.addMSecs(1000)), 0.9);
    EXPECT_GT(cards[0].loudShare(s2.addMSecs(3000), s2.addMSecs(4500)), 0.9);
    const QString played = console.log();
    EXPECT_TRUE(played.contains("文件拒绝 播放器一 " + stalled)) << qPrintable(played);
    EXPECT_TRUE(played.contains("文件开始 播放器一 " + next)) << qPrintable(played);
    EXPECT_TRUE(played.contains("文件开始 播放器二 " + bell)) << qPrintable(played);
    const QString programLog = console.log("program.log");
    EXPECT_FALSE(programLog.contains("tick came")) << qPrintable(programLog);
}
