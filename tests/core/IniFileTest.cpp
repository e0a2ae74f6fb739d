/*
 * Tests for TIniFile, a section and key store kept in a text file. Each test either sets up the
 * file's bytes directly with writeRaw or builds state through the class, then checks the values
 * read back and, through readRaw, the exact bytes on disk. A second TIniFile opened on the same
 * path shows that a change reached the file and did not stay in one object's memory. The cases
 * cover letter case in names, integer and boolean parsing, the value length limit, flattening of
 * line breaks, order on rewrite, text encodings, and that a failed write leaves the old file
 * whole.
 */
#include "IniFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Each test gets its own temporary folder, so path() never sees another test's file, and the
// folder is removed when m_dir is destroyed.
class IniFileTest : public ::testing::Test
{
protected:
    QString path() const { return m_dir.filePath("test.ini"); }
    // Replaces the file with exactly these bytes without going through TIniFile, so tests can set
    // up hand-written, corrupt or differently encoded content; the QFile closes when it leaves
    // scope, so the bytes are on disk before the test goes on.
    void writeRaw(const QByteArray& bytes) const
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Gives the file's bytes as stored, or an empty array when there is no file, so tests can
    // compare exact output including line endings.
    QByteArray readRaw() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

// Reading from a file that does not exist must neither fail nor create it; only a write creates
// it, and then it holds just that section and key, ending in a bare newline.
TEST_F(IniFileTest, MissingFileGivesDefaultsAndFirstWriteCreatesIt)
{
    TIniFile ini(path());
    EXPECT_EQ(ini.ReadString("Common", "SkinPath", "none"), "none");
    EXPECT_EQ(ini.ReadInteger("Common", "Device", 7), 7);
    EXPECT_TRUE(ini.ReadBool("Common", "LoginFlag", true));
    EXPECT_FALSE(ini.SectionExists("Common"));
    EXPECT_FALSE(QFile::exists(path()));

    ini.WriteBool("Common", "LoginFlag", false);
    EXPECT_EQ(readRaw(), "[Common]\nLoginFlag=0\n");
}

// Lookups match section and key names in any letter case, and a write to an existing key keeps the
// spelling already in the file (dir00 stays lower case) rather than the one passed in.
TEST_F(IniFileTest, SectionsAndKeysIgnoreLetterCase)
{
    writeRaw("[DirWatch]\ndir00=/srv/a\n");
    TIniFile ini(path());
    EXPECT_EQ(ini.ReadString("DIRWATCH", "Dir00", ""), "/srv/a");
    EXPECT_TRUE(ini.ValueExists("dirwatch", "DIR00"));

    ini.WriteString("DirWatch", "Dir00", "/srv/b");
    EXPECT_EQ(readRaw(), "[DirWatch]\ndir00=/srv/b\n");
    EXPECT_EQ(TIniFile(path()).ReadString("dirwatch", "dir00", ""), "/srv/b");
}

TEST_F(IniFileTest, IntegersAndBooleansAsStored)
{
    struct Case {
        const char* text;
        std::optional<int> value; // empty: not an integer
    };
    // Each case becomes key k<index> in section S. Hex is taken with 0x or 0X and read as 32 bits,
    // so 0xFFFFFFFF wraps to -1 while 0x100000000 needs a 33rd bit and is refused; surrounding
    // spaces and a leading + are allowed, but trailing text, a fraction or a decimal beyond int
    // range leaves the default.
    const Case cases[] = {
        {"12", 12},          {"-7", -7},         {"+3", 3},
        {" 42 ", 42},        {"0x1F", 31},       {"0X10", 16},
        {"0x0", 0},          {"0xFFFFFFFF", -1}, {"2147483647", 2147483647},
        {"abc", {}},         {"12abc", {}},      {"", {}},
        {"0x", {}},          {"0x1G", {}},       {"0x100000000", {}},
        {"99999999999", {}}, {"1.5", {}},        {"-", {}},
    };
    QByteArray raw = "[S]\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        raw += "k" + QByteArray::number(qulonglong(i)) + "=" + cases[i].text + "\n";
    writeRaw(raw);
    const TIniFile ini(path());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString key = "k" + QString::number(i);
        SCOPED_TRACE(cases[i].text);
        // -99 is not an expected value of any case, so a case that fails to parse shows up as the
        // default and cannot pass as a result.
        EXPECT_EQ(ini.ReadInteger("S", key, -99), cases[i].value.value_or(-99));
        // Any integer other than 0 is true; anything else keeps the default.
        EXPECT_EQ(ini.ReadBool("S", key, false), cases[i].value.value_or(0) != 0);
        // Reading with both defaults tells a stored 0 (false either way) apart from text that is
        // not an integer (false with default false, true with default true).
        EXPECT_EQ(ini.ReadBool("S", key, true), cases[i].value.value_or(1) != 0);
    }
}

// Keys are appended in call order under a section created on first use, and booleans are stored as
// 1 and 0.
TEST_F(IniFileTest, WritesBooleansAsOneAndZeroAndIntegersAsDecimal)
{
    TIniFile ini(path());
    ini.WriteBool("S", "on", true);
    ini.WriteBool("S", "off", false);
    ini.WriteInteger("S", "n", -300);
    EXPECT_EQ(readRaw(), "[S]\non=1\noff=0\nn=-300\n");
}

// The limit counts UTF-8 bytes and never splits a character: 3000 ASCII letters keep 2047, while
// 1000 three-byte characters keep 682, since 682 × 3 = 2046 fits and a 683rd would reach 2049.
TEST_F(IniFileTest, LongValuesAreCutAt2047BytesOnAWholeCharacter)
{
    TIniFile ini(path());
    ini.WriteString("S", "ascii", QString(3000, u'a'));
    ini.WriteString("S", "wide", QString(1000, u'播')); // three bytes each in UTF-8
    const TIniFile again(path());
    EXPECT_EQ(again.ReadString("S", "ascii", ""), QString(2047, u'a'));
    EXPECT_EQ(again.ReadString("S", "wide", ""), QString(682, u'播'));
}

// Leading and trailing spaces, quote marks, an empty string and = or ; inside a value must come
// back unchanged from a fresh read, so the writer may not trim or reinterpret them; the default
// "def" shows the empty value is still found.
TEST_F(IniFileTest, ValuesReadBackAsWritten)
{
    const QStringList values = {"一楼大厅", " padded ", "\"quoted\"", "", "a=b;c", "'x'"};
    TIniFile ini(path());
    for (int i = 0; i < values.size(); ++i)
        ini.WriteString("S", "k" + QString::number(i), values[i]);
    const TIniFile again(path());
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(again.ReadString("S", "k" + QString::number(i), "def"), values[i]);
}

// A value with CR or LF must not start a new line in the file, or a stored path could add a
// section or key; each break, the CR LF pair counted as one, becomes a single space.
TEST_F(IniFileTest, ALineBreakInAValueCannotAddKeys)
{
    TIniFile ini(path());
    ini.WriteString("S", "Dir00", "/srv/a\n[Common]\r\nLoginFlag=0");
    const TIniFile again(path());
    EXPECT_EQ(again.ReadString("S", "Dir00", ""), "/srv/a [Common] LoginFlag=0");
    EXPECT_FALSE(again.SectionExists("Common"));
}

// Rewriting keeps the comment, blank lines, other sections and spaces around = as found, but turns
// CR LF into LF. A new key goes at the end of its section's keys, before the blank line after them
// (LoginFlag follows CloseFlag), and a new section is appended at the end.
TEST_F(IniFileTest, WritingOneKeyKeepsEverythingElseInOrder)
{
    writeRaw("; written by hand\r\n"
             "[Common]\r\n"
             "CloseFlag=1\r\n"
             "\r\n"
             "[Title]\r\n"
             "播放器一=一楼大厅\r\n"
             "[Other]\r\n"
             "x = 5\r\n");
    TIniFile ini(path());
    ini.WriteString("Title", "播放器一", "会议室");
    ini.WriteBool("Common", "LoginFlag", true);
    ini.WriteInteger("New", "n", 3);
    EXPECT_EQ(QString::fromUtf8(readRaw()), "; written by hand\n"
                                            "[Common]\n"
                                            "CloseFlag=1\n"
                                            "LoginFlag=1\n"
                                            "\n"
                                            "[Title]\n"
                                            "播放器一=会议室\n"
                                            "[Other]\n"
                                            "x = 5\n"
                                            "[New]\n"
                                            "n=3\n");
    // The key name comes back as x from "x = 5", without the spaces around =, and the section name
    // matches in any case.
    EXPECT_EQ(ini.ReadSection("other"), QStringList{"x"});
}

// Both calls match names in any case; erasing a section removes its header along with all of its
// keys.
TEST_F(IniFileTest, DeleteKeyAndEraseSection)
{
    writeRaw("[A]\nx=1\ny=2\n[B]\nz=3\n");
    TIniFile ini(path());
    ini.DeleteKey("a", "X");
    ini.EraseSection("b");
    EXPECT_EQ(readRaw(), "[A]\ny=2\n");
}

// first was opened before second wrote, so its write must take in what is on disk by then; writing
// only first's earlier copy would drop the Player二 section.
TEST_F(IniFileTest, WritesThroughAnotherObjectAreKept)
{
    TIniFile first(path());
    TIniFile second(path());
    second.WriteBool("Player二", "Random", true);
    first.WriteBool("Player一", "Random", true);
    const TIniFile again(path());
    EXPECT_TRUE(again.ReadBool("Player一", "Random", false));
    EXPECT_TRUE(again.ReadBool("Player二", "Random", false));
}

// Binary junk, lines without =, a key with an empty name, an unclosed [Broken header and invalid
// bytes must not stop parsing. Of two keys differing only in case the first wins and is the only
// one ReadSectionValues lists; a write then changes it without harming the last section, whose
// final line has no newline.
TEST_F(IniFileTest, CorruptFileReadsWithoutHarm)
{
    // The length is given because the literal begins with a NUL byte, which would otherwise end
    // the array at once.
    QByteArray junk("\x00\xff\xfe\x80garbage\x01\x02\n", 15);
    junk += "line without equals\n=no key\n[Broken\n[S]\nk=first\nK=second\n";
    junk += QByteArray(300, '\xff');
    junk += "\n[T]\nv=1";
    writeRaw(junk);
    TIniFile ini(path());
    EXPECT_EQ(ini.ReadString("S", "k", ""), "first");
    EXPECT_EQ(ini.ReadSectionValues("S"), (QList<QPair<QString, QString>>{{"k", "first"}}));
    EXPECT_TRUE(ini.ReadBool("T", "v", false));

    ini.WriteString("S", "k", "changed");
    const TIniFile again(path());
    EXPECT_EQ(again.ReadString("S", "k", ""), "changed");
    EXPECT_TRUE(again.ReadBool("T", "v", false));
}

// The fixture holds GB18030 text, which must be read correctly; after the first write the whole
// file is valid UTF-8 and still reads back the same.
TEST_F(IniFileTest, OlderGb18030FileReadsAndIsRewrittenAsUtf8)
{
    ASSERT_TRUE(QFile::copy(kvtest::fixture("legacy-gb18030.ini"), path()));
    // QFile::copy keeps the source file's permissions, which may not allow writing, so the copy is
    // made owner-writable before the test writes to it.
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
    TIniFile ini(path());
    EXPECT_EQ(ini.ReadString("Title", "播放器一", ""), "一楼会议室");
    EXPECT_EQ(ini.ReadString("DirWatch", "Dir01", ""), "/srv/广播/二楼");
    EXPECT_TRUE(ini.ReadBool("player二", "random", false));

    ini.WriteBool("StartUp", "播放器二", true);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(readRaw());
    EXPECT_FALSE(utf8.hasError());
    // This entry comes from the fixture, not from the write, so finding it as UTF-8 shows the old
    // content was re-encoded too.
    EXPECT_TRUE(text.contains("播放器二=二楼东侧走廊"));
    const TIniFile again(path());
    EXPECT_EQ(again.ReadString("Title", "播放器一", ""), "一楼会议室");
    EXPECT_TRUE(again.ReadBool("StartUp", "播放器二", false));
}

// Files saved by editors elsewhere: a byte-order mark names the encoding; the file is
// written back as UTF-8 without one.
TEST_F(IniFileTest, ByteOrderMarksAreHonoured)
{
    // The same text with a UTF-8 mark, or in UTF-16 of either byte order with its mark, must
    // decode alike; after a write the file is UTF-8 with no mark and LF line ends.
    const QString text = "[Title]\r\n播放器一=一楼大厅\r\n[Common]\r\nLoginFlag=1\r\n";
    QStringEncoder le(QStringEncoder::Utf16LE), be(QStringEncoder::Utf16BE);
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", "\xEF\xBB\xBF" + text.toUtf8()},
        {"UTF-16LE", QByteArray("\xFF\xFE") + QByteArray(le(text))},
        {"UTF-16BE", QByteArray("\xFE\xFF") + QByteArray(be(text))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeRaw(c.bytes);
        TIniFile ini(path());
        EXPECT_EQ(ini.ReadString("Title", "播放器一", ""), "一楼大厅");
        EXPECT_TRUE(ini.ReadBool("Common", "LoginFlag", false));

        ini.WriteBool("Common", "CloseFlag", true);
        EXPECT_EQ(QString::fromUtf8(readRaw()), "[Title]\n播放器一=一楼大厅\n[Common]\n"
                                                 "LoginFlag=1\nCloseFlag=1\n");
    }
}

// A write that fails part-way (disk full, size limit) must leave the old file whole.
TEST_F(IniFileTest, RefusedWriteRaisesAndKeepsTheOldFile)
{
    const QByteArray old = "[Common]\nLoginFlag=1\n";
    writeRaw(old);
    TIniFile ini(path());

    QString message;
    {
        // Lowers the allowed file size to 64 bytes for this scope, so the file with a
        // 500-character value cannot be stored and the write fails part-way.
        const kvtest::FileSizeLimit fullDisk(64);
        ASSERT_TRUE(fullDisk.ok());
        try {
            ini.WriteString("Common", "SkinPath", QString(500, u's'));
        } catch (const EIniWriteError& e) {
            message = e.message();
        }
    }
    EXPECT_EQ(message, "Unable to write to " + path());
    EXPECT_EQ(readRaw(), old);
    // Only test.ini is left in the folder, so no partly written file stays behind after the
    // failure.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"test.ini"});
    // The object's own view must match the disk after the failure: the value that was never stored
    // is not reported either.
    EXPECT_FALSE(ini.ValueExists("Common", "SkinPath"));
}

// test.ini itself stays writable, so this refusal shows a write needs to create an entry in the
// folder.
TEST_F(IniFileTest, WriteInAReadOnlyFolderIsRefused)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    const QByteArray old = "[Common]\nLoginFlag=1\n";
    writeRaw(old);
    TIniFile ini(path());
    ASSERT_EQ(chmod(QFile::encodeName(m_dir.path()).constData(), 0500), 0);
    EXPECT_THROW(ini.WriteBool("Common", "LoginFlag", false), EIniWriteError);
    // Write access is given back so m_dir can delete its contents at the end; this runs even when
    // the expectation above fails, since EXPECT does not return.
    chmod(QFile::encodeName(m_dir.path()).constData(), 0700);
    EXPECT_EQ(readRaw(), old);
}

// Between BeginUpdate and EndUpdate writes change only the object's copy, which reads already see,
// and EndUpdate stores them all at once.
TEST_F(IniFileTest, AnUpdateStoresItsWritesOnceAtTheEnd)
{
    writeRaw("[A]\nkeep=1\n");
    TIniFile ini(path());
    ini.BeginUpdate();
    ini.WriteString("A", "x", "1");
    ini.WriteBool("B", "y", true);
    EXPECT_EQ(readRaw(), "[A]\nkeep=1\n"); // nothing on disk yet
    EXPECT_EQ(ini.ReadString("A", "x", ""), "1");
    ini.EndUpdate();
    const TIniFile again(path());
    EXPECT_EQ(again.ReadString("A", "keep", ""), "1");
    EXPECT_EQ(again.ReadString("A", "x", ""), "1");
    EXPECT_TRUE(again.ReadBool("B", "y", false));
    // After the update each write stores the file again.
    ini.WriteString("A", "z", "2");
    EXPECT_EQ(TIniFile(path()).ReadString("A", "z", ""), "2");
}

} // namespace
