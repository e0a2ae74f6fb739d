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

TEST_F(RuntimeDirTest, ASessionFolderOpenToOthersIsPassedOver)
{
    // Others could read or replace the socket there: the private folder in the
    // temporary folder stands in.
    const kvtest::EnvOverride runtime("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    for (const mode_t mode : {0755, 0710, 0701}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(QFile::encodeName(m_runtime.path()).constData(), mode), 0);
        EXPECT_EQ(RuntimeDir(), inTemp());
    }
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

} // namespace
