/*
 * Tests TReportSender against a TLocalMessageServer that stands in for the console. Each test
 * builds a Console, which records every frame it receives together with the elapsed time when it
 * arrived. The sender gets the server's socket name, and the tests call listen and start in either
 * order. The tests check the order and pacing of frames, the merging of queued reports, waiting
 * for a server that is absent or restarts, and the exit frame.
 */
#include "ReportSender.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace LocalMessaging;

namespace
{

// The receiving side. The socket name lives in a temporary directory, so each test gets its own.
// frames and arrivals grow together, one entry each per frameReceived, so the same index refers to
// the same frame in both.
struct Console {
    QTemporaryDir dir;
    // This member is declared after dir, and members are built in declaration order, so dir
    // already exists when its filePath is taken.
    QString name = dir.filePath("console.sock");
    TLocalMessageServer server;
    QList<Frame> frames;
    QList<qint64> arrivals;
    QElapsedTimer clock;
    Console()
    {
        clock.start();
        QObject::connect(&server, &TLocalMessageServer::frameReceived, [this](const Frame& f) {
            frames << f;
            arrivals << clock.elapsed();
        });
    }
};

TEST(ReportSender, ReportsArriveInOrderOneFrameAtATime)
{
    Console console;
    ASSERT_TRUE(console.server.listen(console.name));
    TReportSender sender(console.name);
    // Set before start. With 20 ms per frame, twenty adds need nineteen gaps, which is 380 ms. The
    // check below asks for at least 19 * 20 - 20 = 360 ms, one interval of slack.
    sender.setFrameIntervalMs(20);
    sender.start();
    for (int i = 0; i < 20; ++i)
        sender.fileAdded(1, QString("/music/%1.wav").arg(i));
    sender.fileRemoved(0, "/bells/old.wav");
    // Twenty adds plus one removal make 21 frames. On timeout the count received so far is
    // printed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.frames.size() == 21; }, 5000)) << console.frames.size();
    for (int i = 0; i < 20; ++i) {
        // Operation 0 marks an add and operation 1 a removal. The list field carries the first
        // argument of fileAdded or fileRemoved.
        EXPECT_EQ(copyDataOperation(console.frames[i]), 0);
        EXPECT_EQ(copyDataList(console.frames[i]), 1);
        EXPECT_EQ(copyDataPath(console.frames[i]), QString("/music/%1.wav").arg(i));
    }
    EXPECT_EQ(copyDataOperation(console.frames[20]), 1);
    EXPECT_EQ(copyDataList(console.frames[20]), 0);
    // Paced: twenty frames take at least nineteen intervals, never one block.
    EXPECT_GE(console.arrivals.last() - console.arrivals.first(), 19 * 20 - 20);
}

TEST(ReportSender, AFileThatCameAndWentBeforeItWasSentIsNotSent)
{
    Console console;
    TReportSender sender(console.name);
    // Nothing listens and the sender is not started, so these reports only queue. The repeated add
    // of /a.wav counts once, and its removal cancels it, so waiting() is 1, for /b.wav alone.
    sender.fileAdded(0, "/a.wav");
    sender.fileAdded(0, "/a.wav");
    sender.fileAdded(0, "/b.wav");
    sender.fileRemoved(0, "/a.wav");
    EXPECT_EQ(sender.waiting(), 1u);
    // Listening begins only after the queue is checked, so nothing could have been delivered
    // before.
    ASSERT_TRUE(console.server.listen(console.name));
    sender.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.frames.size() == 1; }, 5000)) << console.frames.size();
    EXPECT_EQ(copyDataPath(console.frames[0]), "/b.wav");
}

TEST(ReportSender, ReportsWaitForAConsoleThatIsAbsentOrRestarts)
{
    Console console;
    TReportSender sender(console.name);
    sender.setFrameIntervalMs(10);
    sender.start(); // nobody listens yet
    sender.fileAdded(0, "/first.wav");
    // For 300 ms no server exists. The queued report must survive until listen and then be sent.
    QTest::qWait(300);
    ASSERT_TRUE(console.server.listen(console.name));
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.frames.size() == 1; }, 5000)) << console.frames.size();

    console.server.close(); // the console ends and starts again
    QTest::qWait(200);
    // This report is made while the server is closed, so it must wait for the second listen.
    sender.fileAdded(0, "/second.wav");
    QTest::qWait(200);
    ASSERT_TRUE(console.server.listen(console.name));
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.frames.size() == 2; }, 5000)) << console.frames.size();
    EXPECT_EQ(copyDataPath(console.frames[1]), "/second.wav");
}

TEST(ReportSender, TheConsolesExitMessageEndsTheWatcher)
{
    Console console;
    ASSERT_TRUE(console.server.listen(console.name));
    TReportSender sender(console.name);
    QSignalSpy exit(&sender, &TReportSender::exitRequested);
    sender.start();
    // The test waits for the sender's connection first. A broadcast sent before it would reach no
    // client.
    ASSERT_TRUE(QTest::qWaitFor([&] { return console.server.clientCount() == 1; })) << console.server.clientCount();
    console.server.broadcast(programExitFrame());
    // exitRequested must be emitted exactly once for the exit frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return exit.size() == 1; })) << exit.size();
}

} // namespace
