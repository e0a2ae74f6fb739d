/*
 * Tests PlayLog, which appends one timed line per event to a file in the folder given by SetFolder
 * and rotates files past a size limit, and ProgramLog, which writes Qt warnings to its own file in
 * the same folder. The fixture points them at a temporary folder and fixes the clock, so every
 * line starts with a known timestamp. TearDown restores the size limit, the folder and the clock
 * source, so later tests see the defaults.
 */
#include "PlayLog.h"
#include "Clock.h"
#include "ProgramLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

class PlayLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlayLog::SetFolder(folder.path());
        // Two milliseconds past the second shows the timestamp keeps milliseconds, written as
        // .002.
        Clock::setFixed(QDateTime(QDate(2026, 9, 1), QTime(8, 0, 0, 2)));
    }
    void TearDown() override
    {
        PlayLog::SetMaxBytes(1024 * 1024);
        PlayLog::SetFolder(QString());
        Clock::setSource({});
    }
    static QStringList lines(const QString& file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QTemporaryDir folder;
};

TEST_F(PlayLogTest, EachCallIsOneTimedLine)
{
    // Player indexes 0 and 1 appear as 播放器一 and 播放器二, and the line break inside the refused path
    // is written as a space so each call stays one line.
    PlayLog::EventStarted(0, "早操", "08:00:00", "08:05:00");
    PlayLog::FileRefused(1, "/srv/铃声\n.mp3");
    PlayLog::TimedMode(1, false);
    PlayLog::TimedMode(0, true, true);
    PlayLog::FileStarted(0, "/srv/全呼.mp3", true);
    PlayLog::ProgramExit();
    EXPECT_EQ(lines(PlayLog::FileName()),
              QStringList({"2026-09-01 08:00:00.002  事件开始 播放器一 「早操」 08:00:00-08:05:00",
                           "2026-09-01 08:00:00.002  文件拒绝 播放器二 /srv/铃声 .mp3："
                           "无法打开或解码，原因见程序日志",
                           "2026-09-01 08:00:00.002  定时停止 播放器二",
                           "2026-09-01 08:00:00.002  定时开启 播放器一（程序启动，自动启动）",
                           "2026-09-01 08:00:00.002  文件开始 播放器一 /srv/全呼.mp3（全呼广播）",
                           "2026-09-01 08:00:00.002  程序退出 操作员退出程序"}));
}

TEST_F(PlayLogTest, RotationKeepsTheLogBounded)
{
    const qint64 limit = 4096;
    PlayLog::SetMaxBytes(limit);
    // The lines add up to far more than 4096 bytes, forcing many rotations; numbers padded to five
    // digits can be read back from a line below.
    for (int i = 0; i < 2000; ++i)
        PlayLog::FileStarted(i % 2, QString("/srv/audio/bell-%1.mp3").arg(i, 5, 10, QChar('0')));
    const QString name = PlayLog::FileName();
    qint64 total = 0;
    for (const QString& file : QDir(folder.path()).entryList(QDir::Files)) {
        const qint64 size = QFileInfo(folder.path() + "/" + file).size();
        EXPECT_LE(size, limit) << qPrintable(file);
        total += size;
    }
    // Each file stays within the limit and at most KeptFiles older files are kept beside the
    // current one.
    EXPECT_LE(total, (PlayLog::KeptFiles + 1) * limit);
    EXPECT_FALSE(QFile::exists(name + "." + QString::number(PlayLog::KeptFiles + 1)));
    // The newest line is at the end of the current file, the ones before it in .1.
    EXPECT_TRUE(lines(name).last().endsWith("bell-01999.mp3"));
    const QStringList previous = lines(name + ".1");
    ASSERT_FALSE(previous.isEmpty());
    // The first number in the current file must be one past the last one in .1, so no line is lost
    // at the rotation boundary.
    const int firstNow = lines(name).first().section("bell-", 1).left(5).toInt();
    EXPECT_TRUE(previous.last().endsWith(QString("bell-%1.mp3").arg(firstNow - 1, 5, 10, QChar('0'))));
}

// A plain file named file sits where a folder is needed, so the first Write cannot make its folder
// and drops the line without stopping the program; after the folder is set back, only the second
// line is in the log.
TEST_F(PlayLogTest, AnUnwritableFolderLosesTheLineButNotTheProgram)
{
    QFile blocker(folder.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PlayLog::SetFolder(folder.path() + "/file/sub");
    PlayLog::Write("无处可写");
    PlayLog::SetFolder(folder.path());
    PlayLog::Write("可写");
    EXPECT_EQ(lines(PlayLog::FileName()).size(), 1);
}

TEST_F(PlayLogTest, WarningsOfTheProgramGoToItsOwnLogInEnglish)
{
    // Only the warning is written, not the info message; installing nullptr afterwards restores
    // Qt's default handler, so later messages stay out of this test's file.
    ProgramLog::InstallMessageHandler();
    qWarning("card %s went away", "Card1");
    qInfo("nothing to see");
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(ProgramLog::FileName(), folder.path() + "/program.log");
    EXPECT_EQ(lines(ProgramLog::FileName()),
              QStringList{"2026-09-01 08:00:00.002  warning default: card Card1 went away"});
    // The as-played log keeps to what was heard, in Chinese.
    EXPECT_FALSE(QFile::exists(PlayLog::FileName()));
}

} // namespace
