/*
 * Checks the playlist file layer on its own. The cases are parsing of the mode and seconds value,
 * the file name each list number maps to, and the exact UTF-8 text with CRLF lines that a write
 * produces and a read gives back. They also check that a write failing partway keeps the old file
 * and leaves nothing else behind, and which paths PlaylistPathAcceptable refuses. Each test that
 * writes uses TempConfigHome, so the files land in a temporary configuration folder.
 */
#include "PlaylistFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace
{

// Returns empty when the file cannot be opened, so a missing file and an empty file compare alike.
QByteArray readAll(const QString& fileName)
{
    QFile f(fileName);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The first digit run is the mode and the second is the seconds, and a missing run gives 0. Values
// wrap modulo 65536, so 65537 gives 1 and 65536 gives 0. In x7y8z9 the digit 9 is a third run and
// is ignored.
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
        // Both fields start at 99, so a case that expects 0 proves the parser wrote the field
        // rather than leaving it untouched.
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
    // List numbers map to two-digit AudList names, and list 2 maps to AudComm.
    EXPECT_TRUE(fileName.endsWith("/Kelmarvoxen/AudList00.AUD"));
    EXPECT_TRUE(PlaylistFileName(1).endsWith("/AudList01.AUD"));
    EXPECT_TRUE(PlaylistFileName(2).endsWith("/AudComm.AUD"));

    // These paths differ only in letter case, hold an = or blanks, use CJK text, or contain
    // %1-style markers. All of them must come back unchanged, so a path passed through
    // QString::arg would show up here.
    const QList<TPlaylistEntry> entries = {{"/music/Mixed Case.mp3", 1, 185},
                                           {"/music/mixed case.mp3", 0, 3600},
                                           {"/music/a=b 广播.wav", 2, 0},
                                           {"/music/50%1 off %2.mp3", 1, 7}};
    ASSERT_TRUE(WritePlaylistFile(fileName, entries));
    // Reading back must not split the third line at its first =, because that = belongs to the
    // path.
    EXPECT_EQ(readAll(fileName), QStringLiteral("[FileList]\r\n"
                                                "/music/Mixed Case.mp3=1,185\r\n"
                                                "/music/mixed case.mp3=0,3600\r\n"
                                                "/music/a=b 广播.wav=2,0\r\n"
                                                "/music/50%1 off %2.mp3=1,7\r\n")
                                     .toUtf8());

    const QList<TPlaylistEntry> back = ReadPlaylistFile(fileName);
    ASSERT_EQ(back.size(), entries.size());
    for (int i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].Path, entries[i].Path);
        EXPECT_EQ(back[i].Mode, entries[i].Mode);
        EXPECT_EQ(back[i].Seconds, entries[i].Seconds);
    }
}

// A disk that fills while the list is written keeps the old list whole.
TEST(PlaylistFile, FullDiskKeepsTheOldFileAndReportsFailure)
{
    kvtest::TempConfigHome config;
    const QString fileName = PlaylistFileName(0);
    ASSERT_TRUE(WritePlaylistFile(fileName, {{"/music/a.mp3", 1, 185}}));
    const QByteArray old = readAll(fileName);

    QList<TPlaylistEntry> many;
    for (int i = 0; i < 200; ++i)
        many.append({QStringLiteral("/music/long name of song %1.mp3").arg(i), 0, 60});
    bool written = true;
    {
        // While fullDisk is in scope, writes beyond 1024 bytes fail, which is far short of 200
        // lines of this length. The inner block closes the limit before the file is read back.
        const kvtest::FileSizeLimit fullDisk(1024);
        ASSERT_TRUE(fullDisk.ok());
        written = WritePlaylistFile(fileName, many);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(readAll(fileName), old);
    // Only the list file is left in its folder, so no half-written side file stays behind.
    EXPECT_EQ(QDir(QFileInfo(fileName).path()).entryList(QDir::Files),
              QStringList{QFileInfo(fileName).fileName()});
}

// Refused paths are those that are relative, start with a section or comment marker, or hold
// control or line separator characters. Also refused are a trailing blank, a blank next to =, and
// a lone surrogate. Every accepted path is also written and read back.
TEST(PlaylistFile, PathsThePlaylistFormatWouldMisreadAreRefused)
{
    const struct {
        QString path;
        bool acceptable;
    } cases[] = {
        {"/music/a.mp3", true},
        {"/music/广播 二.wav", true},
        {"/music/a=b.mp3", true},
        {"/music/a.mp3=", true},
        {"/music/ leading blank.mp3", true},
        {"music/relative.mp3", false},
        {"[FileList]/a.mp3", false},
        {";comment.mp3", false},
        {"", false},
        {"/music/line\nbreak.mp3", false},
        {"/music/cr\rhere.mp3", false},
        {"/music/tab\there.mp3", false},
        {"/music/nul" + QString(QChar(0)) + ".mp3", false},
        {"/music/sep" + QString(QChar::LineSeparator) + ".mp3", false},
        {"/music/blank at end.mp3 ", false},
        {"/music/a =b.mp3", false},
        {"/music/a= b.mp3", false},
        {"/music/a=" + QString(2100, u'x'), false},
        {"/music/a" + QString(2100, u'x'), true},
        {"/music/" + QString(QChar(0xD800)) + ".mp3", false}, // half a surrogate pair
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.left(40).toStdString());
        EXPECT_EQ(PlaylistPathAcceptable(c.path), c.acceptable);
        // Refused paths, and the empty path, are not written, because the format could not hold
        // them.
        if (!c.acceptable || c.path.isEmpty())
            continue;
        // Every accepted path reads back as written.
        kvtest::TempConfigHome config;
        // A second entry follows, so a path that swallowed its line end would spoil the next row
        // too.
        ASSERT_TRUE(WritePlaylistFile(PlaylistFileName(1), {{c.path, 2, 30}, {"/b.mp3", 0, 1}}));
        const QList<TPlaylistEntry> back = ReadPlaylistFile(PlaylistFileName(1));
        ASSERT_EQ(back.size(), 2);
        EXPECT_EQ(back[0].Path, c.path);
        EXPECT_EQ(back[0].Mode, 2);
        EXPECT_EQ(back[0].Seconds, 30);
    }
}
