// One console per user: a second one, started later or at the same moment, ends at once
// with exit code 0 and no window.
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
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
    std::unique_ptr<QProcess> start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        auto console = std::make_unique<QProcess>();
        console->setProcessEnvironment(env);
        console->start(QStringLiteral(KV_BIN_DIR "/kelmarvoxen"), {});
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
    static void stop(QProcess& console)
    {
        console.terminate();
        if (!console.waitForFinished(5000)) {
            console.kill();
            console.waitForFinished();
        }
    }

    kvtest::TempConfigHome config;
};

TEST_F(SingleInstance, SecondStartEndsAtOnceWithExitCodeZero)
{
    auto first = start();
    ASSERT_TRUE(first->waitForStarted());
    ASSERT_TRUE(waitUntilServed()) << "the first console never listened";

    auto second = start();
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);
    stop(*first);
}

// Two starts a moment apart (a double click on the desktop entry): one console stays.
TEST_F(SingleInstance, TwoStartsAtOnceLeaveOneConsole)
{
    auto first = start();
    QThread::msleep(150);
    auto second = start();
    ASSERT_TRUE(first->waitForStarted());
    ASSERT_TRUE(second->waitForStarted());
    ASSERT_TRUE(waitUntilServed()) << "no console listened";

    // The one that lost ends at once, quietly; the other still serves.
    QProcess* ended = nullptr;
    QElapsedTimer waited;
    waited.start();
    while (!ended && waited.elapsed() < 15000) {
        for (QProcess* console : {first.get(), second.get()}) {
            console->waitForFinished(50);
            if (!ended && console->state() == QProcess::NotRunning)
                ended = console;
        }
    }
    ASSERT_NE(ended, nullptr) << "both consoles run";
    QProcess* running = ended == first.get() ? second.get() : first.get();
    EXPECT_EQ(ended->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ended->exitCode(), 0);
    EXPECT_FALSE(running->waitForFinished(2000));
    EXPECT_EQ(running->state(), QProcess::Running);
    EXPECT_TRUE(LocalMessaging::serverRunning());
    stop(*first);
    stop(*second);
}

} // namespace
