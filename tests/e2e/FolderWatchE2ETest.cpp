// The folder watcher and the console as their own programs: files copied into player 1's
// watched folder go into player 1's list and its playlist file, a copy of 200 files puts
// in all 200, a deleted file leaves, and when the console ends (as at log-out) the
// watcher ends with it.
#include "ConfigFile.h"
#include "DataFolderSetup.h"
#include "LocalMessaging.h"
#include "SoundFiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace
{

QString playlistText(const QString& configApp)
{
    QFile file(configApp + "AudList00.AUD");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(FolderWatchE2E, CopiedFilesReachPlayerOnesListAndTheWatcherEndsWithTheConsole)
{
    QTemporaryDir program;
    ASSERT_TRUE(kvtest::copyProgramFolder(program.path()));
    SetupDataFolder(program.path() + "/data/");
    QTemporaryDir watched;
    QTemporaryDir source;
    const QString tone = source.filePath("tone.wav");
    ASSERT_TRUE(kvtest::writeTone(tone, {22050, 1, 16}, 440, 8000, 300));

    kvtest::TempConfigHome config;
    QFile ini(config.appDir() + "ORVANTELISKA.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Common]\r\nLoginFlag=0\r\nMinimizeFlag=0\r\n");
    ini.close();
    TDirWatchSettings watch;
    watch.Dirs[0] = watched.path();
    watch.Flags[1] = false;
    WriteDirWatch(watch);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess console;
    console.setProcessEnvironment(env);
    console.setProcessChannelMode(QProcess::ForwardedChannels);
    console.start(program.path() + "/kelmarvoxen", {});
    ASSERT_TRUE(QTest::qWaitFor([] { return LocalMessaging::serverRunning(); }, 20000))
        << "the console did not start listening";
    QProcess watcher;
    watcher.setProcessEnvironment(env);
    watcher.setProcessChannelMode(QProcess::ForwardedChannels);
    watcher.start(program.path() + "/ombrelle", {"2"});
    ASSERT_TRUE(watcher.waitForStarted());
    QTest::qWait(1500); // the watcher takes the folder as it is and connects

    const QString one = QDir(watched.path()).filePath("one.wav");
    ASSERT_TRUE(QFile::copy(tone, one));
    EXPECT_TRUE(QTest::qWaitFor([&] { return playlistText(config.appDir()).contains(one); }, 10000))
        << playlistText(config.appDir()).toStdString();

    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(QFile::copy(tone, QDir(watched.path()).filePath(QString("many%1.wav").arg(i))));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return playlistText(config.appDir()).count("many") == 200; }, 60000))
        << "in the list: " << playlistText(config.appDir()).count("many");

    ASSERT_TRUE(QFile::remove(one));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !playlistText(config.appDir()).contains(one); }, 10000));

    console.terminate();
    EXPECT_TRUE(console.waitForFinished(10000));
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(watcher.waitForFinished(10000)) << "the watcher outlived the console";
    if (watcher.state() != QProcess::NotRunning)
        watcher.kill();
    if (console.state() != QProcess::NotRunning)
        console.kill();
}

} // namespace
