#pragma once
// TcbAudioFileReader turns one audio file into PCM blocks through FFmpeg: the rate the
// file starts with, 1 or 2 channels (more are mixed down to two) and 8 bits for 8-bit
// PCM files, 16 bits for everything else (deeper and floating-point PCM, every compressed
// codec); block reads with their media times in units of 100 ns, and a sample-accurate
// absolute seek. A file whose format, channels or rate change part way is delivered in
// the format announced at the opening throughout.
// Only local files of the audio and video containers listed in Formats are read: no
// network protocol, and no playlist-type container (HLS, concat) that could open
// further files. Opening, probing and every Read() or Seek() has a deadline
// (DeadlineMs()): FFmpeg is asked to give up once it has passed, and the call raises
// EAudioReadError with the code TimedOut. A read(2) the kernel holds (a stalled
// network or USB mount) is not cut by this; the caller notices the call is overdue.
// Used from one thread at a time; decoding happens inside Read(). Cancel() alone may be
// called from another thread.
#include "ByteBuffer.h"
#include "KvError.h"
#include "WaveFormat.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVPacket;
struct AVFrame;
struct SwrContext;
extern "C" {
#include <libavutil/channel_layout.h>
}

// A failure of the decoder: ErrorCode is FFmpeg's error code, or the reader's own.
class EAudioReadError : public EKvError
{
public:
    using EKvError::EKvError;
    uint32_t ErrorCode() const { return code(); }
};

// Bytes of a file from somewhere other than the file system: memory (fuzzing) or a
// source of a test's own (one that stalls, as a hung mount does).
class TAudioSource
{
public:
    virtual ~TAudioSource() = default;
    // As read(2): the bytes read, 0 at the end.
    virtual int Read(uint8_t* buffer, int size) = 0;
    virtual int64_t Size() const = 0;
    // Moves to an absolute offset within 0 .. Size(); false when it cannot.
    virtual bool SeekTo(int64_t offset) = 0;
    virtual int64_t Offset() const = 0;
};

class TcbAudioFileReader
{
public:
    // The reader's own codes: a read of 0 bytes (or less than one frame); a file that
    // did not answer within the deadline, or a reader cancelled.
    static constexpr uint32_t InvalidBufferSize = 0x08000001;
    static constexpr uint32_t TimedOut = 0x08000002;
    // The containers (FFmpeg's demuxer names) a file may be in.
    static const char* const Formats;
    static constexpr int DefaultDeadlineMs = 5000;

    // Opens the file and finds its primary audio stream; raises EAudioReadError.
    explicit TcbAudioFileReader(const QString& fileName);
    // The same for a file's bytes held in memory (fuzzing, tests); name is what
    // FileName() gives.
    TcbAudioFileReader(const QByteArray& bytes, const QString& name);
    // The same through a source of bytes; name is what FileName() gives.
    TcbAudioFileReader(std::unique_ptr<TAudioSource> source, const QString& name);
    ~TcbAudioFileReader();
    TcbAudioFileReader(const TcbAudioFileReader&) = delete;
    TcbAudioFileReader& operator=(const TcbAudioFileReader&) = delete;

    // Fills the buffer with whole frames; less than asked only at the end, 0 from then
    // on. Raises EAudioReadError.
    uint32_t Read(void* buffer, uint32_t size);
    // Absolute, clamped to 0 .. Length (when known); the next Read() starts at this time.
    void Seek(int64_t time);

    const TWaveFormat& Format() const { return m_format; }
    const QString& FileName() const { return m_fileName; }
    // 0 when the container tells no length (LengthKnown() false, unless the stream holds
    // not one sample: then it is known to be empty): such a file is read to its end all
    // the same, and Seek() then clamps only below.
    int64_t Length() const { return m_length; }
    bool LengthKnown() const { return m_lengthKnown; }
    int64_t Position() const { return m_position; }
    int64_t SampleStart() const { return m_sampleStart; }
    int64_t SampleEnd() const { return m_sampleEnd; }

    // Any thread: the call under way, and every later one, gives up as at its deadline.
    void Cancel() { m_cancelled.store(true); }

    // 0 returns; anything else raises EAudioReadError with its text.
    static void CheckStreamResult(int32_t code);
    static QString ErrorText(int32_t code);

    // How long opening, probing, and each read or seek may take.
    static int DeadlineMs();
    // Tests: another deadline (0 or less: the default again).
    static void SetDeadlineMs(int ms);
    // Tests: a file name for which the hook gives a source is read through it.
    using TSourceHook = std::function<std::unique_ptr<TAudioSource>(const QString& fileName)>;
    static void SetSourceHook(TSourceHook hook);

private:
    struct TMemorySource;

    // Opens the container through the file protocol (url) or m_source.
    void OpenContainer(const QByteArray& url);
    // After the container is open: finds the audio stream and opens its decoder.
    void OpenStream();
    // The deadline of the call beginning now.
    void StartDeadline();
    static int Interrupted(void* opaque);
    static int SourceRead(void* opaque, uint8_t* buffer, int size);
    static int64_t SourceSeek(void* opaque, int64_t offset, int whence);
    // As CheckStreamResult(), with FFmpeg's "exit requested" told as TimedOut.
    void Check(int code);
    void Close();
    bool DecodeFrame();
    void ConvertFrame(int64_t firstSample);
    bool ConverterFits() const;
    void FlushConverter();
    void EnsureStartKnown();
    int64_t TimeOfSample(int64_t sample) const;

    TWaveFormat m_format;
    QString m_fileName;
    int64_t m_length = 0;
    bool m_lengthKnown = false;
    int64_t m_position = 0;
    int64_t m_sampleStart = 0;
    int64_t m_sampleEnd = 0;

    std::unique_ptr<TAudioSource> m_source; // the bytes read through m_io
    std::atomic<int64_t> m_deadline{0};     // steady clock, ns
    std::atomic<bool> m_cancelled{false};
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_container = nullptr;
    AVCodecContext* m_decoder = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwrContext* m_converter = nullptr;
    // The decoder's output m_converter was made for.
    int m_converterFormat = -1;
    int m_converterRate = 0;
    AVChannelLayout m_converterLayout{};
    AVChannelLayout m_outLayout{};
    int m_stream = -1;
    int m_outFormat = 0;       // FFmpeg sample format delivered
    bool m_compressed = false; // needs decoding ahead of a seek target
    bool m_inputEnded = false; // the container has no more packets
    bool m_ended = false;      // the decoder has no more frames

    int64_t m_startPts = 0; // stream time of sample 0
    bool m_startKnown = false;
    int64_t m_nextSample = 0;       // sample index of the next frame delivered by Read
    int64_t m_discardTo = -1;       // after a seek: drop decoded samples before this index
    TByteBuffer m_pending; // converted samples not yet delivered
    size_t m_pendingOffset = 0;
};
