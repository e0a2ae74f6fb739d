// A second console for the same user ends at once, with exit code 0 and no window.
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "LocalMessaging.h"

TEST(SingleInstance, SecondStartEndsAtOnceWithExitCodeZero)
{
    kvtest::TempConfigHome config;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString program = QStringLiteral(KV_BIN_DIR "/kelmarvoxen");

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    while (!LocalMessaging::serverRunning() && waited.elapsed() < 20000)
        QThread::msleep(50);
    ASSERT_TRUE(LocalMessaging::serverRunning()) << "the first console never listened";

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished();
    }
}
