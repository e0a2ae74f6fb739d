#include "cbAudioFileRead.h"
#include "AudioAnalysis.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
}

namespace
{

// Every byte of the file read on from the start, in blocks of `block` bytes.
QByteArray ReadAll(TcbAudioFileReader& reader, uint32_t block = 4096)
{
    QByteArray all;
    QByteArray buffer(int(block), Qt::Uninitialized);
    while (uint32_t n = reader.Read(buffer.data(), block))
        all.append(buffer.constData(), int(n));
    return all;
}

struct TFormatCase {
    const char* file;
    uint32_t rate;
    uint16_t channels;
    uint16_t bits;
    int64_t samples; // -1: not checked (compressed)
};

class ReaderFormat : public ::testing::TestWithParam<TFormatCase>
{
};

} // namespace

TEST_P(ReaderFormat, ReportsTheFilesOwnFormatAndReadsItWhole)
{
    const TFormatCase& c = GetParam();
    TcbAudioFileReader reader(kvtest::fixture(QStringLiteral("audio/") + c.file));
    const TWaveFormat& f = reader.Format();
    EXPECT_EQ(f.SamplesPerSec, c.rate);
    EXPECT_EQ(f.Channels, c.channels);
    EXPECT_EQ(f.BitsPerSample, c.bits);
    EXPECT_EQ(f.BlockAlign, c.channels * c.bits / 8);
    EXPECT_EQ(f.AvgBytesPerSec, c.rate * f.BlockAlign);
    EXPECT_EQ(reader.Position(), 0);
    if (c.samples < 0)
        return;
    EXPECT_EQ(reader.Length(), c.samples * 10000000 / c.rate);
    const QByteArray all = ReadAll(reader, 1000 * f.BlockAlign);
    EXPECT_EQ(all.size(), c.samples * f.BlockAlign);
    EXPECT_EQ(reader.SampleEnd(), reader.Length());
    EXPECT_EQ(reader.Position(), reader.Length());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReaderFormat,
                         ::testing::Values(TFormatCase{"s16_stereo_44k.wav", 44100, 2, 16, 20000},
                                           TFormatCase{"u8_mono_11k_3s.wav", 11025, 1, 8, 33075},
                                           TFormatCase{"u8_stereo_8k.wav", 8000, 2, 8, 8000},
                                           TFormatCase{"s16_mono_8k.wav", 8000, 1, 16, 8000},
                                           TFormatCase{"s24_stereo_8k.wav", 8000, 2, 24, 1600},
                                           TFormatCase{"ch5_8k.wav", 8000, 5, 16, 800},
                                           TFormatCase{"empty.wav", 8000, 1, 16, 0},
                                           TFormatCase{"tone_stereo_3s.mp3", 44100, 2, 16, -1}),
                         [](const auto& info) { return kvtest::TestName(info.param.file); });

TEST(Reader, ReadOfZeroBytesIsAnError)
{
    TcbAudioFileReader reader(kvtest::fixture("audio/s16_mono_8k.wav"));
    char buffer[4];
    try {
        reader.Read(buffer, 0);
        FAIL() << "no error";
    } catch (const EAudioReadError& e) {
        EXPECT_EQ(e.ErrorCode(), 0x08000001u);
        EXPECT_EQ(e.message(), "Invalid buffer size.");
    }
}

TEST(Reader, FillsEveryBlockUntilTheEndThenReturnsZeroForever)
{
    for (const char* file : {"u8_mono_11k_3s.wav", "tone_stereo_3s.mp3"}) {
        SCOPED_TRACE(file);
        TcbAudioFileReader reader(kvtest::fixture(QStringLiteral("audio/") + file));
        const uint32_t block = 3000 * reader.Format().BlockAlign;
        QByteArray buffer(int(block), Qt::Uninitialized);
        uint32_t n;
        int64_t lastEnd = 0;
        while ((n = reader.Read(buffer.data(), block)) == block) {
            EXPECT_EQ(reader.SampleStart(), lastEnd);
            lastEnd = reader.SampleEnd();
        }
        EXPECT_GT(n, 0u); // neither file is a whole number of blocks
        const int64_t end = reader.Position();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(reader.Read(buffer.data(), block), 0u);
        EXPECT_EQ(reader.Position(), end);
    }
}

TEST(Reader, SeekClampsToTheFile)
{
    TcbAudioFileReader reader(kvtest::fixture("audio/s16_mono_8k.wav"));
    char buffer[200];
    reader.Seek(5000000);
    reader.Seek(-12345);
    EXPECT_EQ(reader.Position(), 0);
    ASSERT_EQ(reader.Read(buffer, sizeof buffer), sizeof buffer);
    EXPECT_EQ(reader.SampleStart(), 0);

    reader.Seek(reader.Length() + 10000000);
    EXPECT_EQ(reader.Position(), reader.Length());
    EXPECT_EQ(reader.Read(buffer, sizeof buffer), 0u);
}

TEST(Reader, SeekThenReadGivesTheSamplesOfReadingOn)
{
    for (const char* file : {"s16_stereo_44k.wav", "u8_stereo_8k.wav", "tone_stereo_3s.mp3"}) {
        SCOPED_TRACE(file);
        const QString path = kvtest::fixture(QStringLiteral("audio/") + file);
        TcbAudioFileReader whole(path);
        const QByteArray all = ReadAll(whole);
        const TWaveFormat f = whole.Format();

        TcbAudioFileReader reader(path);
        QByteArray buffer(4000 * f.BlockAlign, Qt::Uninitialized);
        ASSERT_GT(reader.Read(buffer.data(), uint32_t(buffer.size())), 0u); // then jump around
        // Forward, backward, after the end was reported, to odd sample positions.
        for (int64_t time : {2500000LL, 370001LL, 12345678LL, 0LL, 1LL, 4444444LL}) {
            SCOPED_TRACE(time);
            if (time >= whole.Length())
                continue;
            reader.Seek(time);
            EXPECT_EQ(reader.Position(), time);
            const int64_t sample = time * f.SamplesPerSec / 10000000;
            const uint32_t n = reader.Read(buffer.data(), uint32_t(buffer.size()));
            ASSERT_GT(n, 0u);
            EXPECT_EQ(reader.SampleStart(),
                      (sample * 10000000 + f.SamplesPerSec / 2) / f.SamplesPerSec);
            const QByteArray expected = all.mid(int(sample * f.BlockAlign), int(n));
            EXPECT_EQ(QByteArray(buffer.constData(), int(n)), expected);
            if (time == 4444444LL)
                while (reader.Read(buffer.data(), uint32_t(buffer.size())) > 0) {
                }
        }
    }
}

TEST(Reader, FailuresCarryFfmpegCodesAndTexts)
{
    QTemporaryDir dir;
    const QString zeroBytes = dir.filePath("zero.mp3");
    QFile(zeroBytes).open(QIODevice::WriteOnly);
    const QString text = dir.filePath("text.wav");
    QFile textFile(text);
    textFile.open(QIODevice::WriteOnly);
    textFile.write(QByteArray(3000, 'x'));
    textFile.close();
    struct {
        QString path;
        int32_t code;
    } cases[] = {
        {dir.filePath("missing.wav"), AVERROR(ENOENT)},
        {zeroBytes, AVERROR(EINVAL)},
        {text, AVERROR_INVALIDDATA},
        // A name is always a local file, never a network address.
        {"http://127.0.0.1:9/x.mp3", AVERROR(ENOENT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        ASSERT_FALSE(TcbAudioFileReader::ErrorText(c.code).isEmpty());
        try {
            TcbAudioFileReader reader(c.path);
            ADD_FAILURE() << "opened";
        } catch (const EAudioReadError& e) {
            EXPECT_EQ(e.ErrorCode(), uint32_t(c.code));
            EXPECT_EQ(e.message().toStdString(),
                      TcbAudioFileReader::ErrorText(c.code).toStdString());
        }
    }
    EXPECT_EQ(TcbAudioFileReader::ErrorText(AVERROR(ENOENT)), "No such file or directory");
    EXPECT_EQ(TcbAudioFileReader::ErrorText(AVERROR_INVALIDDATA),
              "Invalid data found when processing input");
    EXPECT_EQ(TcbAudioFileReader::ErrorText(0x00040003), "Unrecognized error value.");
    EXPECT_EQ(TcbAudioFileReader::ErrorText(-0x3456789), "Unrecognized error value.");
    EXPECT_NO_THROW(TcbAudioFileReader::CheckStreamResult(0));
}

// The bytes of a file held in memory read as the file does, seeks included; bytes that
// are no audio fail with the same error.
TEST(Reader, FromMemoryReadsAsFromTheFile)
{
    for (const char* name : {"s16_stereo_44k.wav", "tone_stereo_3s.mp3"}) {
        SCOPED_TRACE(name);
        const QString path = kvtest::fixture(QStringLiteral("audio/") + name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        TcbAudioFileReader fromFile(path);
        TcbAudioFileReader fromMemory(file.readAll(), "memory");
        EXPECT_EQ(fromMemory.FileName(), "memory");
        EXPECT_EQ(fromMemory.Format(), fromFile.Format());
        EXPECT_EQ(fromMemory.Length(), fromFile.Length());
        fromFile.Seek(fromFile.Length() / 3);
        fromMemory.Seek(fromFile.Length() / 3);
        EXPECT_EQ(ReadAll(fromMemory), ReadAll(fromFile));
    }
    try {
        TcbAudioFileReader reader(QByteArray(3000, 'x'), "memory");
        ADD_FAILURE() << "opened";
    } catch (const EAudioReadError& e) {
        EXPECT_EQ(e.ErrorCode(), uint32_t(AVERROR_INVALIDDATA));
    }
}
