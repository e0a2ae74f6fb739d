// Files and folders that another user may change are told apart from the user's own.
#include "FileTrust.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A group this user is not named after (its own private group would be trusted).
gid_t otherGroup()
{
    return getegid() == 1 ? 2 : 1;
}

QString groupName(gid_t gid)
{
    const group* entry = getgrgid(gid);
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString();
}

class FileTrustTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir().mkpath(folder());
        kvtest::makeEmptyFile(folder(), "lib.so");
        ASSERT_EQ(chmod(QFile::encodeName(folder()).constData(), 0755), 0);
        ASSERT_EQ(chmod(QFile::encodeName(file()).constData(), 0644), 0);
    }
    QString folder() const { return tmp.path() + "/program"; }
    QString file() const { return folder() + "/lib.so"; }
    static void set(const QString& path, mode_t mode, gid_t gid = gid_t(-1), uid_t uid = uid_t(-1))
    {
        ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
        if (gid != gid_t(-1) || uid != uid_t(-1))
            ASSERT_EQ(chown(QFile::encodeName(path).constData(), uid, gid), 0)
                << "the test changes owners as root";
    }
    QTemporaryDir tmp;
};

TEST_F(FileTrustTest, WhatOthersMayChangeIsRefusedWithTheReason)
{
    EXPECT_EQ(UntrustedPathReason(file()), "");
    const struct {
        const char* what;
        bool onFile;
        mode_t mode;
        bool otherGroupOwns;
        const char* reason;
    } cases[] = {
        {"file writable by all", true, 0666, false, "may be written by every user"},
        {"folder writable by all", false, 0777, false, "may be written by every user"},
        {"file writable by a group", true, 0664, true, "may be written by the users of its group"},
        {"folder writable by a group", false, 0775, true,
         "may be written by the users of its group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherGroupOwns && geteuid() != 0)
            continue; // giving a file to another group needs root
        const QString path = c.onFile ? file() : folder();
        set(path, c.mode, c.otherGroupOwns ? otherGroup() : getegid());
        const QString reason = UntrustedPathReason(file());
        EXPECT_TRUE(reason.contains(c.reason)) << qPrintable(reason);
        EXPECT_TRUE(reason.startsWith(path)) << qPrintable(reason);
        set(path, c.onFile ? 0644 : 0755, getegid());
    }
    // A folder with the sticky bit (as /tmp) may be open to all.
    set(folder(), 01777);
    EXPECT_EQ(UntrustedPathReason(file()), "");
}

TEST_F(FileTrustTest, AnotherUsersFileIsRefusedAndTheOperatorsGroupTrusted)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user or group needs root";
    set(file(), 0644, gid_t(-1), 1);
    EXPECT_TRUE(UntrustedPathReason(file()).contains("belongs to another user"));
    set(file(), 0644, gid_t(-1), 0);

    // Group-writable by the installation's operators' group: trusted when named so.
    set(file(), 0660, otherGroup());
    set(folder(), 02770, otherGroup());
    EXPECT_FALSE(UntrustedPathReason(file()).isEmpty());
    EXPECT_EQ(UntrustedPathReason(file(), groupName(otherGroup())), "");
}

} // namespace
