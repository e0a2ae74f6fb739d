/*
 * Checks the audio file reader against fixture files and tones encoded by ffmpeg: the format it
 * reports, the PCM it delivers, how reads and seeks move through the file, and the codes and texts
 * it throws. Two helpers turn its output into something to compare: ReadAll drains the reader from
 * its current place, and LeftChannel keeps the first channel of each frame as 16-bit samples.
 * Times here are in 100 ns units, as Length() = samples * 10000000 / rate shows. The deadline
 * tests use a slow in-memory source and a guard that sets the reader's shared deadline and resets
 * it afterwards.
 */
#include "cbAudioFileRead.h"
#include "AudioAnalysis.h"
#include "SoundFiles.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

extern "C" {
#include <libavutil/error.h>
}

namespace
{

// The left (or only) channel of delivered PCM as 16-bit samples.
std::vector<int16_t> LeftChannel(const QByteArray& pcm, const TWaveFormat& f)
{
    std::vector<int16_t> left;
    // Steps one frame (BlockAlign bytes) at a time; a partial frame at the end of the data is left
    // out.
    for (qsizetype at = 0; at + f.BlockAlign <= pcm.size(); at += f.BlockAlign) {
        if (f.BitsPerSample == 8) {
            // 8-bit samples are unsigned around 128, so they are centred and scaled by 256: 255
            // gives 32512 and 0 gives -32768.
            left.push_back(int16_t((uint8_t(pcm[at]) - 128) * 256));
        } else {
            int16_t sample;
            // Copied rather than cast, since the byte offset need not be aligned for int16_t.
            std::memcpy(&sample, pcm.constData() + at, 2);
            left.push_back(sample);
        }
    }
    return left;
}

// Every byte of the file read on from the start, in blocks of `block` bytes.
QByteArray ReadAll(TcbAudioFileReader& reader, uint32_t block = 4096)
{
    QByteArray all;
    QByteArray buffer(int(block), Qt::Uninitialized);
    // Stops at the first read that returns 0; only the n bytes delivered are appended, as the last
    // block may be short.
    while (uint32_t n = reader.Read(buffer.data(), block))
        all.append(buffer.constData(), int(n));
    return all;
}

struct TFormatCase {
    const char* file;
    uint32_t rate;
    uint16_t channels;
    uint16_t bits;
    // Frame count of the file; the sample-count checks are skipped for -1.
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
    // For 44100 Hz stereo 16-bit: BlockAlign 4, AvgBytesPerSec 176400.
    EXPECT_EQ(f.AvgBytesPerSec, c.rate * f.BlockAlign);
    EXPECT_EQ(reader.Position(), 0);
    if (c.samples < 0)
        return;
    // 20000 frames at 44100 Hz give 200000000000 / 44100 = 4535147 after integer division.
    EXPECT_EQ(reader.Length(), c.samples * 10000000 / c.rate);
    const QByteArray all = ReadAll(reader, 1000 * f.BlockAlign);
    EXPECT_EQ(all.size(), c.samples * f.BlockAlign);
    // Once drained, the last block's end and the read position both sit at the file's length.
    EXPECT_EQ(reader.SampleEnd(), reader.Length());
    EXPECT_EQ(reader.Position(), reader.Length());
}

// The s24 and five-channel fixtures expect 16 bits and 2 channels, so the reader narrows wider or
// larger layouts to what it can deliver.
INSTANTIATE_TEST_SUITE_P(Fixtures, ReaderFormat,
                         ::testing::Values(TFormatCase{"s16_stereo_44k.wav", 44100, 2, 16, 20000},
                                           TFormatCase{"u8_mono_11k_3s.wav", 11025, 1, 8, 33075},
                                           TFormatCase{"u8_stereo_8k.wav", 8000, 2, 8, 8000},
                                           TFormatCase{"s16_mono_8k.wav", 8000, 1, 16, 8000},
                                           TFormatCase{"s24_stereo_8k.wav", 8000, 2, 16, 1600},
                                           TFormatCase{"ch5_8k.wav", 8000, 2, 16, 800},
                                           TFormatCase{"empty.wav", 8000, 1, 16, 0},
                                           TFormatCase{"tone_stereo_3s.mp3", 44100, 2, 16, -1}),
                         [](const auto& info) { return kvtest::TestName(info.param.file); });

namespace
{

struct TEncodedCase {
    const char* file;
    int rate;
    int channels;
    // Passed to ffmpeg when the tone is encoded, choosing codec or sample format.
    QStringList options; // ffmpeg's output options
    uint16_t bits;       // delivered
};

class ReaderDecodes : public ::testing::TestWithParam<TEncodedCase>
{
};

} // namespace

// Whatever the codec, width or channel count, the reader delivers 1 or 2 channels of 8
// or 16 bits at the file's rate, and they sound the file's tone.
TEST_P(ReaderDecodes, DeliversOneOrTwoChannelsOf8Or16BitsWithTheTone)
{
    const TEncodedCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(c.file);
    // A 440 Hz tone at the case's rate and channel count; the Length check below expects about one
    // second of it.
    ASSERT_TRUE(kvtest::encodeTone(path, 440, c.rate, c.channels, 1000, c.options));
    TcbAudioFileReader reader(path);
    const TWaveFormat& f = reader.Format();
    EXPECT_EQ(f.SamplesPerSec, uint32_t(c.rate));
    // More than two channels come out as two, e.g. the six-channel case as stereo.
    EXPECT_EQ(f.Channels, std::min(c.channels, 2));
    EXPECT_EQ(f.BitsPerSample, c.bits);
    EXPECT_EQ(f.BlockAlign, f.Channels * f.BitsPerSample / 8);
    EXPECT_NEAR(reader.Length(), 10000000, 1000000);
    // Blocks of 999 frames, so block edges fall at odd places in the stream.
    const std::vector<int16_t> left = LeftChannel(ReadAll(reader, 999 * f.BlockAlign), f);
    ASSERT_NEAR(double(left.size()), c.rate, c.rate * 0.1);
    // Encoders add a little silence before and after the sound.
    const std::vector<int16_t> middle(left.begin() + c.rate / 10, left.end() - c.rate / 10);
    EXPECT_NEAR(kvtest::ToneFrequency(middle, c.rate), 440, 440 * 0.02);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ReaderDecodes,
    ::testing::Values(TEncodedCase{"s24.wav", 44100, 2, {"-c:a", "pcm_s24le"}, 16},
                      TEncodedCase{"s32.wav", 44100, 2, {"-c:a", "pcm_s32le"}, 16},
                      TEncodedCase{"float.wav", 44100, 1, {"-c:a", "pcm_f32le"}, 16},
                      TEncodedCase{"s24_96k.flac", 96000, 2, {"-sample_fmt", "s32"}, 16},
                      TEncodedCase{"surround51.wav", 48000, 6, {}, 16},
                      TEncodedCase{"vorbis.ogg", 44100, 2, {"-c:a", "libvorbis"}, 16},
                      TEncodedCase{"opus.opus", 48000, 2, {"-c:a", "libopus"}, 16},
                      TEncodedCase{"aac.m4a", 44100, 2, {"-c:a", "aac"}, 16},
                      TEncodedCase{"wma.wma", 44100, 2, {"-c:a", "wmav2"}, 16},
                      TEncodedCase{"mp2.mp2", 44100, 2, {"-c:a", "mp2"}, 16},
                      TEncodedCase{"u8_8k.wav", 8000, 1, {"-c:a", "pcm_u8"}, 8}),
    [](const auto& info) { return kvtest::TestName(info.param.file); });

// Two MP3 files joined into one: the second part changes the channels or the rate.
// Both parts play to the end at their own pitch in the format of the first.
TEST(Reader, JoinedFilesThatChangeChannelsOrRatePlayAtTheirPitch)
{
    struct {
        const char* name;
        int secondRate;
        int secondChannels;
    } cases[] = {{"stereo then mono", 44100, 1}, {"44.1 kHz then 48 kHz", 48000, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(kvtest::encodeTone(dir.filePath("a.mp3"), 440, 44100, 2, 1500));
        ASSERT_TRUE(kvtest::encodeTone(dir.filePath("b.mp3"), 660, c.secondRate, c.secondChannels,
                                       1500));
        QFile joined(dir.filePath("joined.mp3"));
        ASSERT_TRUE(joined.open(QIODevice::WriteOnly));
        // The raw bytes of the two MP3 files are concatenated, so the format change comes
        // mid-stream.
        for (const char* part : {"a.mp3", "b.mp3"}) {
            QFile file(dir.filePath(part));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            joined.write(file.readAll());
        }
        joined.close();

        TcbAudioFileReader reader(joined.fileName());
        const TWaveFormat f = reader.Format();
        // The reported format is the first part's, 44100 Hz stereo, whatever the second part
        // carries.
        EXPECT_EQ(f.SamplesPerSec, 44100u);
        EXPECT_EQ(f.Channels, 2);
        const std::vector<int16_t> left = LeftChannel(ReadAll(reader), f);
        // Two parts of 1.5 s each make about 3 s of frames at the first part's rate.
        EXPECT_NEAR(double(left.size()), 3 * 44100, 44100 * 0.1);
        // Slices the left channel between two times in seconds, the end clamped to what was read.
        const auto part = [&](double from, double to) {
            return std::vector<int16_t>(left.begin() + long(from * 44100),
                                        left.begin() + long(std::min<size_t>(to * 44100, left.size())));
        };
        // The windows keep clear of the joint at 1.5 s, so each one holds a single tone.
        EXPECT_NEAR(kvtest::ToneFrequency(part(0.1, 1.4)), 440, 440 * 0.02);
        EXPECT_NEAR(kvtest::ToneFrequency(part(1.7, 2.9)), 660, 660 * 0.02);
    }
}

TEST(Reader, ReadOfZeroBytesIsAnError)
{
    TcbAudioFileReader reader(kvtest::fixture("audio/s16_mono_8k.wav"));
    char buffer[4];
    try {
        // A zero-byte read must throw rather than return 0, which would read as the end of the
        // file.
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
        // Runs while blocks come back full; each block must begin where the previous one ended.
        while ((n = reader.Read(buffer.data(), block)) == block) {
            EXPECT_EQ(reader.SampleStart(), lastEnd);
            lastEnd = reader.SampleEnd();
        }
        EXPECT_GT(n, 0u); // neither file is a whole number of blocks
        const int64_t end = reader.Position();
        // Past the end, further reads keep returning 0 and leave the position unchanged.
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
    // The earlier seek beyond the end is overridden; a negative time clamps to 0.
    reader.Seek(-12345);
    EXPECT_EQ(reader.Position(), 0);
    ASSERT_EQ(reader.Read(buffer, sizeof buffer), sizeof buffer);
    EXPECT_EQ(reader.SampleStart(), 0);

    // A seek beyond the end clamps to Length, where nothing more is read.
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
        // Reads first, so the seeks below start from a reader already under way.
        ASSERT_GT(reader.Read(buffer.data(), uint32_t(buffer.size())), 0u); // then jump around
        // Forward, backward, after the end was reported, to odd sample positions.
        for (int64_t time : {2500000LL, 370001LL, 12345678LL, 0LL, 1LL, 4444444LL}) {
            SCOPED_TRACE(time);
            // Times past the file's length are skipped; 12345678 falls past the end of at least
            // one of the files.
            if (time >= whole.Length())
                continue;
            reader.Seek(time);
            EXPECT_EQ(reader.Position(), time);
            // The frame a time falls in: 2500000 at 44100 Hz is frame 11025.
            const int64_t sample = time * f.SamplesPerSec / 10000000;
            const uint32_t n = reader.Read(buffer.data(), uint32_t(buffer.size()));
            ASSERT_GT(n, 0u);
            // SampleStart is the frame's own time, rounded to nearest: 370001 at 8000 Hz is frame
            // 296, reported as (2960000000 + 4000) / 8000 = 370000.
            EXPECT_EQ(reader.SampleStart(),
                      (sample * 10000000 + f.SamplesPerSec / 2) / f.SamplesPerSec);
            // The bytes read after the seek must equal the same span of the whole file read from
            // the start.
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
    // An empty file, opened for writing only to create it.
    QFile(zeroBytes).open(QIODevice::WriteOnly);
    const QString text = dir.filePath("text.wav");
    QFile textFile(text);
    textFile.open(QIODevice::WriteOnly);
    // Three thousand bytes of text, which no demuxer takes for audio.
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
            // AVERROR codes are negative; the exception carries the same bits as an unsigned
            // value.
            EXPECT_EQ(e.ErrorCode(), uint32_t(c.code));
            EXPECT_EQ(e.message().toStdString(),
                      TcbAudioFileReader::ErrorText(c.code).toStdString());
        }
    }
    EXPECT_EQ(TcbAudioFileReader::ErrorText(AVERROR(ENOENT)), "No such file or directory");
    EXPECT_EQ(TcbAudioFileReader::ErrorText(AVERROR_INVALIDDATA),
              "Invalid data found when processing input");
    // Codes that are not known errors, positive or negative, get a fixed fallback text.
    EXPECT_EQ(TcbAudioFileReader::ErrorText(0x00040003), "Unrecognized error value.");
    EXPECT_EQ(TcbAudioFileReader::ErrorText(-0x3456789), "Unrecognized error value.");
    // A result of zero must not throw.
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
        // Built from the file's bytes with a name of its own, which FileName reports.
        TcbAudioFileReader fromMemory(file.readAll(), "memory");
        EXPECT_EQ(fromMemory.FileName(), "memory");
        EXPECT_EQ(fromMemory.Format(), fromFile.Format());
        EXPECT_EQ(fromMemory.Length(), fromFile.Length());
        // Both readers seek to the same third of the file before being drained and compared.
        fromFile.Seek(fromFile.Length() / 3);
        fromMemory.Seek(fromFile.Length() / 3);
        EXPECT_EQ(ReadAll(fromMemory), ReadAll(fromFile));
    }
    try {
        // Bytes that are no audio fail with the same code as the text file above.
        TcbAudioFileReader reader(QByteArray(3000, 'x'), "memory");
        ADD_FAILURE() << "opened";
    } catch (const EAudioReadError& e) {
        EXPECT_EQ(e.ErrorCode(), uint32_t(AVERROR_INVALIDDATA));
    }
}

// Playlist-type files name further files for FFmpeg to open: the reader refuses them,
// whatever their name says, so that a list can never reach past the file it was given.
TEST(Reader, RefusesFilesThatNameOtherFiles)
{
    QTemporaryDir dir;
    const QString tone = kvtest::fixture(QStringLiteral("audio/tone_stereo_3s.mp3"));
    // A playlist naming the tone fixture by its absolute path.
    const QByteArray hls = "#EXTM3U\n#EXT-X-TARGETDURATION:3\n#EXTINF:3,\n" + tone.toUtf8() +
                           "\n#EXT-X-ENDLIST\n";
    const QByteArray concat = "ffconcat version 1.0\nfile '" + tone.toUtf8() + "'\n";
    struct {
        const char* name;
        QByteArray text;
    } cases[] = {{"list.m3u8", hls}, {"list.mp3", hls}, {"list.ffconcat", concat}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        EXPECT_THROW(TcbAudioFileReader reader(path), EAudioReadError);
        // The same bytes given from memory must be refused too.
        EXPECT_THROW(TcbAudioFileReader reader(c.text, "memory"), EAudioReadError);
    }
}

namespace
{
// A file's bytes that come slowly once told to: each read waits Delay ms.
class TSlowSource : public TAudioSource
{
public:
    explicit TSlowSource(const QByteArray& bytes) : m_bytes(bytes) {}
    int Read(uint8_t* buffer, int size) override
    {
        if (Delay > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(Delay));
        // A kilobyte at a time, as a slow disk answers.
        const int count = int(std::min<qint64>(std::min(size, 1024), m_bytes.size() - m_at));
        // When the offset has been moved past the end, count turns negative; the max keeps the
        // copy and the offset change at zero and the read returns 0.
        std::memcpy(buffer, m_bytes.constData() + m_at, size_t(std::max(count, 0)));
        m_at += std::max(count, 0);
        return std::max(count, 0);
    }
    int64_t Size() const override { return m_bytes.size(); }
    // Any offset is accepted without bounds; reads from beyond the end return 0.
    bool SeekTo(int64_t offset) override
    {
        m_at = offset;
        return true;
    }
    int64_t Offset() const override { return m_at; }
    // Milliseconds to sleep before each read; set after opening to slow only later reads.
    std::atomic<int> Delay{0};

private:
    QByteArray m_bytes;
    qint64 m_at = 0;
};

struct DeadlineGuard {
    // Sets the reader's deadline shared by all readers; the destructor puts it back to 0 even when
    // a failed assertion leaves the test early.
    explicit DeadlineGuard(int ms) { TcbAudioFileReader::SetDeadlineMs(ms); }
    ~DeadlineGuard() { TcbAudioFileReader::SetDeadlineMs(0); }
};
} // namespace

// A file that answers too slowly is given up at the deadline of the open, or of the
// read under way, with the reader's own code; so is a reader cancelled from elsewhere.
TEST(Reader, GivesUpAtTheDeadline)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("long.wav");
    ASSERT_TRUE(kvtest::writeWave(path, {8000, 1, 8}, 30000, [](quint32, int) { return 0; }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A 100 ms deadline, below the 150 ms each slow read takes.
    const DeadlineGuard deadline(100);
    const auto expectTimedOut = [](const char* what, auto&& call) {
        SCOPED_TRACE(what);
        try {
            call();
            ADD_FAILURE() << "not given up";
        } catch (const EAudioReadError& e) {
            EXPECT_EQ(e.ErrorCode(), TcbAudioFileReader::TimedOut);
            EXPECT_EQ(e.message(), "The file did not answer in time.");
        }
    };
    // Each read of the file takes longer than the deadline of the call.
    constexpr int Slow = 150;
    // With every read already slow, the constructor itself must throw the timeout.
    expectTimedOut("opening", [&] {
        auto source = std::make_unique<TSlowSource>(bytes);
        source->Delay = Slow;
        TcbAudioFileReader reader(std::move(source), "slow");
    });

    auto source = std::make_unique<TSlowSource>(bytes);
    // The raw pointer is kept so the delay can be raised after the reader owns the source.
    TSlowSource* slow = source.get();
    TcbAudioFileReader reader(std::move(source), "slow");
    // More than opening the file reads ahead of it.
    std::vector<uint8_t> block(reader.Format().AvgBytesPerSec * 10);
    EXPECT_EQ(reader.Read(block.data(), uint32_t(block.size())), block.size());
    // From here each read of the source outlasts the deadline, so the next Read must time out.
    slow->Delay = Slow;
    expectTimedOut("reading", [&] { reader.Read(block.data(), uint32_t(block.size())); });

    TcbAudioFileReader cancelled(bytes, "cancelled");
    // Cancel before any read makes the next Read throw the same timeout code and text.
    cancelled.Cancel();
    expectTimedOut("cancelled", [&] { cancelled.Read(block.data(), uint32_t(block.size())); });
}
