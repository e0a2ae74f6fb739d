/*
 * Tests of the skin file format: an 8-byte little-endian header holding version 1 and the count of
 * following bytes, then the qCompress output of the UTF-8 style sheet. An optional skin name may
 * follow the counted bytes. Every refused read leaves the caller's style sheet as it was. Sheets
 * larger than MaxStyleSheetBytes are refused, and a failed write keeps the old file readable.
 */
#include "SkinFile.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace
{
// Eight bytes: the version in bytes 0–3 and the count in bytes 4–7, both little-endian.
QByteArray header(quint32 version, quint32 count)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian<quint32>(version, bytes.data());
    qToLittleEndian<quint32>(count, bytes.data() + 4);
    return bytes;
}

void writeBytes(const QString& name, const QByteArray& bytes)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

TEST(SkinFile, WrittenFileHasTheHeaderAndReadsBack)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("blue.skn");
    const QString sheet = "QLabel { color: #123456; } /* 播放器 */";
    ASSERT_TRUE(WriteSkinFile(name, sheet));

    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), 8);
    // Version 1, and the count covers exactly the rest of the file.
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData()), 1u);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8));
    // The counted bytes are plain qCompress output of the UTF-8 text.
    EXPECT_EQ(qUncompress(bytes.mid(8)), sheet.toUtf8());

    QString read;
    ASSERT_TRUE(ReadSkinFile(name, read));
    EXPECT_EQ(read, sheet);
    // Seeded with "old" so the test shows that decoding an empty sheet overwrites the output
    // instead of leaving it alone.
    QString empty = "old";
    ASSERT_TRUE(DecodeSkin(EncodeSkin(QString()), empty));
    EXPECT_TRUE(empty.isEmpty());
}

TEST(SkinFile, TheSkinsNameFollowsTheCountedBytesWhereOlderReadersLookNot)
{
    const QString sheet = "QLabel { color: navy; }";
    // The named image starts with the plain one, so the name lies outside the counted bytes, where
    // a reader that only takes the counted bytes never looks.
    const QByteArray named = EncodeSkin(sheet, "深色");
    const QByteArray plain = EncodeSkin(sheet);
    // What the header counts is the same style sheet; the name lies beyond it.
    EXPECT_TRUE(named.startsWith(plain));
    QString read;
    QString name = "old";
    ASSERT_TRUE(DecodeSkin(named, read, &name));
    EXPECT_EQ(read, sheet);
    EXPECT_EQ(name, "深色");
    // A file written before names were kept reads as before, without a name.
    ASSERT_TRUE(DecodeSkin(plain, read, &name));
    EXPECT_EQ(read, sheet);
    EXPECT_TRUE(name.isEmpty());

    // Whatever else follows the style sheet gives no name and costs nothing else.
    const auto tail = [&](const QByteArray& bytes) { return plain + bytes; };
    // A 4-byte little-endian count of 100, used to promise more bytes than follow.
    QByteArray count(4, '\0');
    qToLittleEndian<quint32>(100, count.data());
    // The tails are a bare "NAME", a count of 100 with only five bytes behind it, another tag, two
    // bytes that are not UTF-8, and a name containing a line break. Each must leave the name empty
    // while the sheet still reads.
    for (const QByteArray& image :
         {tail("NAME"), tail("NAME" + count + "short"), tail("XXXX" + count),
          tail(QByteArray("NAME\x02\0\0\0\xff\xfe", 10)),
          tail(QByteArray("NAME\x03\0\0\0a\nb", 11))}) {
        name = "old";
        ASSERT_TRUE(DecodeSkin(image, read, &name));
        EXPECT_EQ(read, sheet);
        EXPECT_TRUE(name.isEmpty());
    }
}

TEST(SkinFile, RefusedImagesLeaveTheStyleSheetAlone)
{
    const QByteArray packed = qCompress(QByteArray("QWidget { color: red; }"));
    QByteArray garbage(64, 'x');
    // qCompress output begins with a 4-byte big-endian size. Writing 200 there makes the garbage
    // look like compressed data of 200 bytes.
    qToBigEndian<quint32>(200, garbage.data()); // a plausible plain size in front
    const QByteArray notUtf8 = qCompress(QByteArray("\xff\xfe\xfd"));
    const struct {
        const char* what;
        QByteArray image;
    } cases[] = {
        {"empty", {}},
        {"shorter than the header", header(1, 0).left(6)},
        {"version 2", header(2, quint32(packed.size())) + packed},
        {"version 0", header(0, quint32(packed.size())) + packed},
        {"count beyond the data", header(1, quint32(packed.size()) + 1) + packed},
        {"data cut short", header(1, quint32(packed.size() - 5)) + packed.left(packed.size() - 5)},
        {"not compressed", header(1, quint32(garbage.size())) + garbage},
        {"zero size, bad stream", header(1, 12) + QByteArray(4, '\0') + QByteArray(8, 'y')},
        {"not UTF-8", header(1, quint32(notUtf8.size())) + notUtf8},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = dir.filePath("bad.skn");
        writeBytes(name, c.image);
        // Seeded with "unchanged" so any partial write to the output would show.
        QString sheet = "unchanged";
        EXPECT_FALSE(ReadSkinFile(name, sheet));
        EXPECT_EQ(sheet, "unchanged");
    }
    QString sheet = "unchanged";
    EXPECT_FALSE(ReadSkinFile(dir.filePath("missing.skn"), sheet));
    EXPECT_EQ(sheet, "unchanged");
}

TEST(SkinFile, RefusedWriteKeepsNothingHalfWritten)
{
    QTemporaryDir dir;
    // The folder does not exist, so the write fails and must leave no file behind.
    EXPECT_FALSE(WriteSkinFile(dir.filePath("no/such/folder/a.skn"), "QWidget {}"));
    EXPECT_FALSE(QFile::exists(dir.filePath("no/such/folder/a.skn")));
}

// A small file must not make the console hold gigabytes: a style sheet larger than the
// cap, or data that expands beyond the size it claims, is refused.
TEST(SkinFile, DecompressionBombsAreRefused)
{
    // One byte over the cap. Spaces compress well, so the image stays under 64 KiB.
    const QByteArray big(MaxStyleSheetBytes + 1, ' ');
    const QByteArray packed = qCompress(big, 9);
    ASSERT_LT(packed.size(), 64 * 1024); // a small file
    QByteArray lying = packed;
    // Overwrites qCompress's big-endian size prefix, so the data claims 100 bytes but expands
    // beyond the cap.
    qToBigEndian<quint32>(100, lying.data());
    QByteArray claims = qCompress(QByteArray("QLabel {}"));
    // The same prefix now claims 0xFFFFFFF0 bytes for a nine-byte sheet.
    qToBigEndian<quint32>(0xFFFFFFF0u, claims.data());
    const struct {
        const char* what;
        QByteArray packed;
    } cases[] = {
        {"larger than the cap, said truly", packed},
        {"larger than the cap, said to be small", lying},
        {"small, said to be four gigabytes", claims},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString sheet = "unchanged";
        // Each payload is wrapped in a valid header, so only the decompression limit can refuse
        // it.
        EXPECT_FALSE(DecodeSkin(header(1, quint32(c.packed.size())) + c.packed, sheet));
        EXPECT_EQ(sheet, "unchanged");
    }
    // The largest style sheet allowed still reads.
    QString sheet;
    // Exactly MaxStyleSheetBytes is accepted, so the cap is inclusive.
    EXPECT_TRUE(DecodeSkin(EncodeSkin(QString(MaxStyleSheetBytes, u' ')), sheet));
    EXPECT_EQ(sheet.size(), MaxStyleSheetBytes);
}

TEST(SkinFile, FullDiskKeepsTheOldSkin)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("blue.skn");
    ASSERT_TRUE(WriteSkinFile(name, "QLabel { color: navy; }"));
    // A few kilobytes: less than the write buffer, so that only the final flush fails.
    QString incompressible;
    // The numbers are written in base 36, which gives text that compresses poorly.
    for (int i = 0; i < 1500; ++i)
        incompressible += QString::number(quint32(i * 2654435761u), 36);
    // The encoded size must be over 2048 bytes, so it cannot fit under the 1024-byte limit, and
    // under 16000 bytes.
    ASSERT_LT(EncodeSkin(incompressible).size(), 16000);
    ASSERT_GT(EncodeSkin(incompressible).size(), 2048);
    {
        // fullDisk lives only in this block, so the read after it runs without the limit. ok()
        // confirms the limit took hold.
        const kvtest::FileSizeLimit fullDisk(1024);
        ASSERT_TRUE(fullDisk.ok());
        EXPECT_FALSE(WriteSkinFile(name, incompressible));
    }
    QString sheet;
    // The earlier navy skin must still read whole after the refused write.
    ASSERT_TRUE(ReadSkinFile(name, sheet));
    EXPECT_EQ(sheet, "QLabel { color: navy; }");
}
