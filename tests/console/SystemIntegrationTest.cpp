// The start-up entry, key blocking through the companion libraries, and starting the
// folder watcher.
#include "SystemIntegration.h"
#include "CommUtils.h"
#include "ConfigFile.h"
#include "StandIns.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace
{

// Gives each test its own config home and an empty program folder, set with SetProgramDir, so the
// startup entry and the companion libraries are looked for only in temporary places.
class SystemIntegrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.isValid());
        SetProgramDir(program.path());
    }
    void TearDown() override
    {
        // Blocking goes off before the folder is cleared, so hooks one test left installed do not
        // reach the next.
        blocking.Block(false);
        SetProgramDir(QString());
    }
    static QString readAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    kvtest::TempConfigHome config;
    QTemporaryDir program;
    TKeyBlocking blocking;
};

TEST_F(SystemIntegrationTest, StartupEntryDeletedAndWrittenAgain)
{
    const QString path = StartupShortcutPath();
    EXPECT_TRUE(path.startsWith(config.path() + "/autostart/"));
    EXPECT_TRUE(path.endsWith("/Velmoran系统.desktop"));
    EXPECT_FALSE(StartupShortcut(ShortcutMode::Exists));
    EXPECT_TRUE(StartupShortcut(ShortcutMode::Remove)); // absent: no error

    ASSERT_TRUE(StartupShortcut(ShortcutMode::Create));
    EXPECT_TRUE(StartupShortcut(ShortcutMode::Exists));
    const QString entry = readAll(path);
    // The entry runs the test program itself, quoted, from the program folder set in SetUp.
    EXPECT_TRUE(entry.contains("Exec=\"" + QCoreApplication::applicationFilePath() + "\"\n"));
    EXPECT_TRUE(entry.contains("Path=" + program.path() + "\n"));

    // Written again over a stale entry, whole.
    QFile stale(path);
    // The entry is overwritten with junk so that the next Create must replace the whole file and
    // give text equal to the first one.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("junk");
    stale.close();
    ASSERT_TRUE(StartupShortcut(ShortcutMode::Create));
    EXPECT_EQ(readAll(path), entry);

    EXPECT_TRUE(StartupShortcut(ShortcutMode::Remove));
    EXPECT_FALSE(StartupShortcut(ShortcutMode::Exists));
}

TEST_F(SystemIntegrationTest, StartupEntryQuotesAnAwkwardProgramPath)
{
    // Worked case: the space stays inside the quotes, $ and " each get a backslash that is then
    // doubled, and % is doubled, while Path stays unquoted.
    const QString entry = StartupEntryText("/opt/a b/$x\"%/kv", "/opt/a b");
    // Quoted for Exec, then "\" escaped once more as in every string value.
    EXPECT_TRUE(entry.contains(R"(Exec="/opt/a b/\\$x\\"%%/kv")"));
    EXPECT_TRUE(entry.contains("Path=/opt/a b\n"));
}

TEST_F(SystemIntegrationTest, BlockingOnTwiceLoadsEachLibraryOnce)
{
    TStandIn keys("kvtest_hooks", program.path() + "/" + KeyHookLibraryName);
    TStandIn desktop("kvtest_hooks", program.path() + "/" + DesktopLibraryName);
    blocking.Block(true);
    blocking.Block(true);
    // The second Block(true) installs nothing more: the key library gets InstallHook and the
    // desktop library LoadWinLogoLib, each once, and neither gets the other's call.
    EXPECT_EQ(keys.calls("InstallHook"), 1);
    EXPECT_EQ(desktop.calls("LoadWinLogoLib"), 1);
    EXPECT_EQ(keys.calls("LoadWinLogoLib"), 0);
    EXPECT_EQ(desktop.calls("InstallHook"), 0);

    blocking.Block(false);
    EXPECT_EQ(keys.calls("UnInstallHook"), 1);
    EXPECT_EQ(desktop.calls("UnLoadWinLogoLib"), 1);

    // On again after off: loaded and installed again.
    blocking.Block(true);
    EXPECT_EQ(keys.calls("InstallHook"), 2);
    EXPECT_EQ(desktop.calls("LoadWinLogoLib"), 2);
}

TEST_F(SystemIntegrationTest, OffWithoutOnStillShowsTheDesktopAndAMissingLibraryIsSkipped)
{
    // libKavesh.so is missing; the desktop library is there.
    TStandIn desktop("kvtest_hooks", program.path() + "/" + DesktopLibraryName);
    blocking.Block(false);
    EXPECT_EQ(desktop.calls("UnLoadWinLogoLib"), 1);
    EXPECT_EQ(desktop.calls("LoadWinLogoLib"), 0);
    blocking.Block(true);
    EXPECT_EQ(desktop.calls("LoadWinLogoLib"), 1);
}

TEST_F(SystemIntegrationTest, FolderWatcherStartedFromTheProgramFolderWhenWanted)
{
    struct Start {
        QString program;
        QStringList arguments;
        QString folder;
    };
    QList<Start> starts;
    // The real starter is kept and a recorder put in its place; it is restored before the ASSERT
    // below, which would otherwise return early and leave the recorder installed.
    const TProgramStarter real = FolderWatcherStarter();
    FolderWatcherStarter() = [&](const QString& p, const QStringList& a, const QString& f) {
        starts.append({p, a, f});
        return true;
    };
    // No program: nothing started.
    EXPECT_FALSE(StartFolderWatcher());
    EXPECT_TRUE(starts.isEmpty());

    kvtest::makeEmptyFile(program.path(), FolderWatcherProgram);
    TParamInfo params;
    params.DirWatchAutoRun = false;
    AutoRunFolderWatcher(params);
    EXPECT_TRUE(starts.isEmpty());
    params.DirWatchAutoRun = true;
    AutoRunFolderWatcher(params);
    AutoRunFolderWatcher(params);
    FolderWatcherStarter() = real;
    // Each AutoRunFolderWatcher call with DirWatchAutoRun set starts the program again: two calls,
    // two starts, and none while it was unset.
    ASSERT_EQ(starts.size(), 2);
    EXPECT_EQ(starts[0].program, program.path() + "/ombrelle");
    EXPECT_EQ(starts[0].arguments, QStringList{"2"});
    EXPECT_EQ(starts[0].folder, program.path());
}

} // namespace
