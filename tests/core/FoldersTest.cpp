#include "Folders.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

int modeOf(const QString& dir)
{
    struct stat st{};
    return lstat(QFile::encodeName(dir).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

class RuntimeDirTest : public ::testing::Test
{
protected:
    QString inTemp() const
    {
        return m_temp.path() + QStringLiteral("/kelmarvoxen-%1/").arg(getuid());
    }
    QString inCache() const { return m_cache.path() + "/Kelmarvoxen/runtime/"; }

    QTemporaryDir m_temp, m_cache, m_runtime;
    kvtest::EnvOverride m_tmpdir{"TMPDIR", m_temp.path().toUtf8()};
    kvtest::EnvOverride m_cacheHome{"XDG_CACHE_HOME", m_cache.path().toUtf8()};
};

TEST_F(RuntimeDirTest, TheSessionsRuntimeFolderWhenItIsTheUsers)
{
    const kvtest::EnvOverride runtime("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    EXPECT_EQ(RuntimeDir(), m_runtime.path() + "/");
}

TEST_F(RuntimeDirTest, WithoutOneAPrivateFolderInTheTemporaryFolder)
{
    for (const QByteArray& runtime : {QByteArray(), QByteArray("relative/run"),
                                      QByteArray("/no/such/folder")}) {
        SCOPED_TRACE(runtime.constData());
        const kvtest::EnvOverride unset("XDG_RUNTIME_DIR", runtime);
        EXPECT_EQ(RuntimeDir(), inTemp());
        EXPECT_EQ(modeOf(inTemp()), 0700);
    }
}

// Someone else may have made the name in the shared temporary folder first: a link or
// a folder others may enter is never used.
TEST_F(RuntimeDirTest, ATakenNameInTheTemporaryFolderIsPassedOver)
{
    const kvtest::EnvOverride unset("XDG_RUNTIME_DIR", QByteArray());
    QTemporaryDir trap;
    const QString name = inTemp().chopped(1);

    ASSERT_TRUE(QFile::link(trap.path(), name));
    EXPECT_EQ(RuntimeDir(), inCache());
    EXPECT_EQ(modeOf(inCache()), 0700);
    ASSERT_TRUE(QFile::remove(name));

    ASSERT_TRUE(QDir().mkdir(name));
    ASSERT_EQ(chmod(QFile::encodeName(name).constData(), 0777), 0);
    EXPECT_EQ(RuntimeDir(), inCache());
    EXPECT_TRUE(QDir(trap.path()).isEmpty());
}

// The data folder lies beside the programs of a build or a portable folder, and in the
// machine's shared folder for an installed program.
TEST(DataDirRule, BesideTheProgramsOnlyWhereTheUserMayWriteOutsideASystemTree)
{
    struct Case {
        const char* programDir;
        bool writable;
        const char* dataDir;
    };
    const Case cases[] = {
        {"/home/ops/kelmarvoxen/build/bin/", true, "/home/ops/kelmarvoxen/build/bin/data/"},
        {"/media/stick/Kelmarvoxen/", true, "/media/stick/Kelmarvoxen/data/"},
        // A read-only portable or installed folder elsewhere: the machine's folder.
        {"/opt/kelmarvoxen/", false, "/var/lib/kelmarvoxen/"},
        {"/usr/lib/kelmarvoxen/", false, "/var/lib/kelmarvoxen/"},
        // Root may write the system's program tree, which never holds data.
        {"/usr/lib/kelmarvoxen/", true, "/var/lib/kelmarvoxen/"},
        {"/usr/local/lib/kelmarvoxen/", true, "/var/lib/kelmarvoxen/"},
        // A tree unpacked under another root keeps its data in that root.
        {"/tmp/root/usr/lib/kelmarvoxen/", true, "/tmp/root/var/lib/kelmarvoxen/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataDirFor(c.programDir, c.writable), c.dataDir)
            << c.programDir << (c.writable ? " writable" : " read-only");
}

TEST(DataDirRule, EveryCallerFindsTheFolderOfTheProgramFolderInUse)
{
    QTemporaryDir root;
    const QString build = root.path() + "/build/bin/";
    const QString installed = root.path() + "/usr/lib/kelmarvoxen/";
    QDir().mkpath(build);
    QDir().mkpath(installed);

    SetProgramDir(build);
    EXPECT_EQ(DataDir(), build + "data/");
    EXPECT_FALSE(DataDirShared());
    EXPECT_EQ(CheckDataDir().state, TDataDirAccess::Usable) << "the setup makes it";
    EXPECT_TRUE(DataDirProblem().isEmpty());

    SetProgramDir(installed);
    const QString shared = root.path() + "/var/lib/kelmarvoxen/";
    EXPECT_EQ(DataDir(), shared);
    EXPECT_TRUE(DataDirShared());
    // Not made yet: the operator is told who makes it.
    EXPECT_EQ(CheckDataDir().state, TDataDirAccess::Missing);
    EXPECT_TRUE(DataDirProblem().contains(shared)) << qPrintable(DataDirProblem());
    EXPECT_TRUE(DataDirProblem().contains("kelmarvoxen-setup")) << qPrintable(DataDirProblem());
    EXPECT_TRUE(SetupAdvice().startsWith(DataDirProblem()));

    QDir().mkpath(shared);
    EXPECT_EQ(CheckDataDir().state, TDataDirAccess::Usable);
    EXPECT_TRUE(SetupAdvice().contains("请运行 kelmarvoxen-setup"));
    SetProgramDir(QString());
}

} // namespace
