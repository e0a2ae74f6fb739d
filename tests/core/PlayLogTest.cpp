#include "Clock.h"
#include "PlayLog.h"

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
    PlayLog::EventStarted(0, "早操", "08:00:00", "08:05:00");
    PlayLog::FileRefused(1, "/srv/铃声\n.mp3", "Invalid number of channels.");
    PlayLog::TimedMode(1, false);
    EXPECT_EQ(lines(PlayLog::FileName()),
              QStringList({"2026-09-01 08:00:00.002  事件开始 播放器一 「早操」 08:00:00-08:05:00",
                           "2026-09-01 08:00:00.002  文件拒绝 播放器二 /srv/铃声 .mp3: Invalid "
                           "number of channels.",
                           "2026-09-01 08:00:00.002  定时停止 播放器二"}));
}

TEST_F(PlayLogTest, RotationKeepsTheLogBounded)
{
    const qint64 limit = 4096;
    PlayLog::SetMaxBytes(limit);
    for (int i = 0; i < 2000; ++i)
        PlayLog::FileStarted(i % 2, QString("/srv/audio/bell-%1.mp3").arg(i, 5, 10, QChar('0')));
    const QString name = PlayLog::FileName();
    qint64 total = 0;
    for (const QString& file : QDir(folder.path()).entryList(QDir::Files)) {
        const qint64 size = QFileInfo(folder.path() + "/" + file).size();
        EXPECT_LE(size, limit) << qPrintable(file);
        total += size;
    }
    EXPECT_LE(total, (PlayLog::KeptFiles + 1) * limit);
    EXPECT_FALSE(QFile::exists(name + "." + QString::number(PlayLog::KeptFiles + 1)));
    // The newest line is at the end of the current file, the ones before it in .1.
    EXPECT_TRUE(lines(name).last().endsWith("bell-01999.mp3"));
    const QStringList previous = lines(name + ".1");
    ASSERT_FALSE(previous.isEmpty());
    const int firstNow = lines(name).first().section("bell-", 1).left(5).toInt();
    EXPECT_TRUE(previous.last().endsWith(QString("bell-%1.mp3").arg(firstNow - 1, 5, 10, QChar('0'))));
}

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

TEST_F(PlayLogTest, WarningsOfTheProgramReachTheLog)
{
    PlayLog::InstallMessageHandler();
    qWarning("card %s went away", "Card1");
    const QStringList written = lines(PlayLog::FileName());
    ASSERT_EQ(written.size(), 1);
    EXPECT_TRUE(written[0].endsWith("警告 default: card Card1 went away")) << qPrintable(written[0]);
    qInstallMessageHandler(nullptr);
}

} // namespace
