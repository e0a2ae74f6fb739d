#include "SkinFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace
{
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
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData()), 1u);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8));
    EXPECT_EQ(qUncompress(bytes.mid(8)), sheet.toUtf8());

    QString read;
    ASSERT_TRUE(ReadSkinFile(name, read));
    EXPECT_EQ(read, sheet);
    QString empty = "old";
    ASSERT_TRUE(DecodeSkin(EncodeSkin(QString()), empty));
    EXPECT_TRUE(empty.isEmpty());
}

TEST(SkinFile, RefusedImagesLeaveTheStyleSheetAlone)
{
    const QByteArray packed = qCompress(QByteArray("QWidget { color: red; }"));
    QByteArray garbage(64, 'x');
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
    EXPECT_FALSE(WriteSkinFile(dir.filePath("no/such/folder/a.skn"), "QWidget {}"));
    EXPECT_FALSE(QFile::exists(dir.filePath("no/such/folder/a.skn")));
}
