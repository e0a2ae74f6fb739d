#include "PlaylistFile.h"

#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace
{

QByteArray readAll(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(PlaylistFile, ValueGivesTheFirstTwoDigitRunsAs16BitNumbers)
{
    const struct {
        const char* value;
        uint16_t mode, seconds;
    } cases[] = {
        {"1,185", 1, 185},   {"2", 2, 0},           {"", 0, 0}, {"abc", 0, 0}, {"x7y8z9", 7, 8},
        {" 2 , 30 ", 2, 30}, {"65537,65536", 1, 0},
    };
    for (const auto& c : cases) {
        uint16_t mode = 99, seconds = 99;
        ParseModeAndSeconds(QString::fromLatin1(c.value), mode, seconds);
        EXPECT_EQ(mode, c.mode) << c.value;
        EXPECT_EQ(seconds, c.seconds) << c.value;
    }
}

TEST(PlaylistFile, WritesCrLfLinesAndReadsThemBack)
{
    kvtest::TempConfigHome config;
    const QString fileName = PlaylistFileName(0);
    EXPECT_TRUE(ReadPlaylistFile(fileName).isEmpty());
    EXPECT_TRUE(fileName.endsWith("/Kelmarvoxen/AudList00.AUD"));
    EXPECT_TRUE(PlaylistFileName(1).endsWith("/AudList01.AUD"));
    EXPECT_TRUE(PlaylistFileName(2).endsWith("/AudComm.AUD"));

    const QList<TPlaylistEntry> entries = {{"/music/Mixed Case.mp3", 1, 185},
                                           {"/music/mixed case.mp3", 0, 3600},
                                           {"/music/a=b 广播.wav", 2, 0}};
    ASSERT_TRUE(WritePlaylistFile(fileName, entries));
    EXPECT_EQ(readAll(fileName), QStringLiteral("[FileList]\r\n"
                                                "/music/Mixed Case.mp3=1,185\r\n"
                                                "/music/mixed case.mp3=0,3600\r\n"
                                                "/music/a=b 广播.wav=2,0\r\n")
                                     .toUtf8());

    const QList<TPlaylistEntry> back = ReadPlaylistFile(fileName);
    ASSERT_EQ(back.size(), entries.size());
    for (int i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].Path, entries[i].Path);
        EXPECT_EQ(back[i].Mode, entries[i].Mode);
        EXPECT_EQ(back[i].Seconds, entries[i].Seconds);
    }
}
