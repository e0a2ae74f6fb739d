// Two consoles, each from its own program folder, share one schedule on a database
// server: each plays player 1 in timed mode on its own null sink. Events placed through
// the server's tables after both started must sound on both sinks at their seconds, and
// the server stopped and started again between two events must not cost the second.
#include "ConsoleRun.h"
#include "DataFolderSetup.h"
#include "SoundFiles.h"
#include "TestServer.h"

#include <gtest/gtest.h>

using namespace kvtest;

TEST(SharedSchedule, BothConsolesPlayTheServersEventsAndOutliveARestart)
{
    if (!qEnvironmentVariableIsSet("KV_SOUND_SERVER"))
        GTEST_SKIP() << "no sound server for this run";
    KV_REQUIRE_TEST_SERVER();
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("KV_XDISPLAY"));

    // A server of its own, as this test stops and starts it.
    const kvtest::OwnCluster cluster("shared");
    const QString connInfo = cluster.connInfo();
    ASSERT_FALSE(connInfo.isEmpty());
    SetupServer(connInfo);

    QTemporaryDir sounds;
    const QString tone = sounds.path() + "/tone.wav";
    ASSERT_TRUE(kvtest::writeTone(tone, {Rate, 2, 16}, 440, 12000, 4000));

    TConsole a, b;
    ASSERT_TRUE(a.prepare(connInfo, 1));
    ASSERT_TRUE(b.prepare(connInfo, 2));
    kvtest::MonitorRecorder card1("card1", 1);
    kvtest::MonitorRecorder card2("card2", 1);
    ASSERT_TRUE(card1.started() && card2.started());
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    // Both consoles up, in timed mode with an empty day.
    const QDateTime ready = QDateTime::currentDateTime().addSecs(3);
    while (QDateTime::currentDateTime() < ready) {
        card1.drain(10);
        card2.drain(10);
    }

    // Two events placed now, through the server, by neither console.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime start1 = WholeSecond(now.addSecs(4));
    const QDateTime end1 = start1.addSecs(3);
    const QDateTime start2 = end1.addSecs(7);
    const QDateTime end2 = start2.addSecs(3);
    if (end2.date() != now.date())
        GTEST_SKIP() << "too close to midnight for a day-library event";
    QTemporaryDir placing;
    WriteServerConf(placing.path(), TServerConnInfo(connInfo));
    AddEvent(placing.path(), "00000001", start1, end1, tone);
    AddEvent(placing.path(), "00000002", start2, end2, tone);

    bool stopped = false, restarted = false;
    while (QDateTime::currentDateTime() < end2.addMSecs(1500)) {
        card1.drain(10);
        card2.drain(10);
        ASSERT_TRUE(a.process.running()) << "console A ended early";
        ASSERT_TRUE(b.process.running()) << "console B ended early";
        const QDateTime t = QDateTime::currentDateTime();
        if (!stopped && t > end1.addSecs(1)) {
            ASSERT_TRUE(cluster.control("stop"));
            stopped = true;
        }
        if (stopped && !restarted && t > end1.addSecs(3)) {
            ASSERT_TRUE(cluster.control("start"));
            restarted = true;
        }
    }
    const QList<TCardSound> cards = StopCards(card1, card2);
    ASSERT_TRUE(restarted);
    for (const TCardSound& c : cards) {
        SCOPED_TRACE(c.card);
        // Within each event (its first and last half second spared for slack) the tone
        // sounds, and between the two events there is silence.
        EXPECT_GT(c.loudShare(start1.addMSecs(500), end1.addMSecs(-500)), 0.8);
        EXPECT_GT(c.loudShare(start2.addMSecs(500), end2.addMSecs(-500)), 0.8);
        EXPECT_LT(c.loudShare(end1.addMSecs(1500), start2.addMSecs(-500)), 0.1);
    }
    // The consoles saw the server go and come back.
    for (const TConsole* console : {&a, &b}) {
        EXPECT_TRUE(console->log().contains("日程服务器无法连接")) << qPrintable(console->log());
        EXPECT_TRUE(console->log().contains("日程服务器已恢复连接"));
    }
}
