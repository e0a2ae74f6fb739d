// One console per user: a second one, started later or at the same moment, asks the
// running one to show its window and ends at once with exit code 0 and no window of its own.
#include "ChildProcess.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

#include "LocalMessaging.h"

namespace
{

class SingleInstance : public ::testing::Test
{
protected:
    // A console; null (the reason on standard error) when it could not be started.
    std::unique_ptr<kvtest::ChildProcess> start(bool captureLog = false)
    {
        auto console = std::make_unique<kvtest::ChildProcess>();
        kvtest::ChildProcess::Setup setup;
        setup.setEnvironment = {"QT_QPA_PLATFORM=offscreen"};
        if (captureLog) {
            setup.output = kvtest::ChildProcess::Output::Capture;
            setup.errorsWithOutput = true;
        }
        if (!console->start(QStringLiteral(KV_BIN_DIR "/kelmarvoxen"), {}, setup))
            return nullptr;
        return console;
    }
    static bool waitUntilServed()
    {
        QElapsedTimer waited;
        waited.start();
        while (!LocalMessaging::serverRunning() && waited.elapsed() < 20000)
            QThread::msleep(50);
        return LocalMessaging::serverRunning();
    }
    static void stop(kvtest::ChildProcess& console)
    {
        console.terminate();
        if (!console.waitForFinished(5000)) {
            console.kill();
            console.waitForFinished();
        }
    }

    kvtest::TempConfigHome config;
};

TEST_F(SingleInstance, SecondStartShowsTheFirstOnesWindowAndEndsWithExitCodeZero)
{
    auto first = start(true);
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitUntilServed()) << "the first console never listened";

    auto second = start();
    ASSERT_TRUE(second);
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_TRUE(second->exitedNormally());
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(first->running());
    // The first one was asked to show its window.
    QByteArray log;
    QElapsedTimer waited;
    waited.start();
    while (!log.contains("the window is shown") && waited.elapsed() < 10000)
        log += first->read(200);
    EXPECT_TRUE(log.contains("the window is shown")) << log.constData();
    stop(*first);
}

// Two starts a moment apart (a double click on the desktop entry): one console stays.
TEST_F(SingleInstance, TwoStartsAtOnceLeaveOneConsole)
{
    auto first = start();
    QThread::msleep(150);
    auto second = start();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitUntilServed()) << "no console listened";

    // The one that lost ends at once, quietly; the other still serves.
    kvtest::ChildProcess* ended = nullptr;
    QElapsedTimer waited;
    waited.start();
    while (!ended && waited.elapsed() < 15000) {
        for (kvtest::ChildProcess* console : {first.get(), second.get()}) {
            if (!ended && console->waitForFinished(50))
                ended = console;
        }
    }
    ASSERT_NE(ended, nullptr) << "both consoles run";
    kvtest::ChildProcess* running = ended == first.get() ? second.get() : first.get();
    EXPECT_TRUE(ended->exitedNormally());
    EXPECT_EQ(ended->exitCode(), 0);
    EXPECT_FALSE(running->waitForFinished(2000));
    EXPECT_TRUE(running->running());
    EXPECT_TRUE(LocalMessaging::serverRunning());
    stop(*first);
    stop(*second);
}

} // namespace
