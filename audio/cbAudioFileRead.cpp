#include "cbAudioFileRead.h"

#include "AudioLog.h"

#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

namespace
{

constexpr int64_t UnitsPerSecond = 10000000; // media times are in 100 ns

// Bits delivered for a codec: 8 for 8-bit PCM files as they are, 16 for everything else
// (deeper PCM, floating point and every compressed codec).
int DeliveredBits(AVCodecID codec)
{
    switch (codec) {
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S8:
    case AV_CODEC_ID_PCM_S8_PLANAR:
        return 8;
    default:
        return 16;
    }
}

// A layout the converter can mix from: a file that does not say where its channels go
// gets the usual places for their number.
void CopyKnownLayout(AVChannelLayout* to, const AVChannelLayout& from)
{
    if (from.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(to, from.nb_channels);
    else
        av_channel_layout_copy(to, &from);
}

} // namespace

QString TcbAudioFileReader::ErrorText(int32_t code)
{
    if (uint32_t(code) == InvalidBufferSize)
        return QStringLiteral("Invalid buffer size.");
    if (uint32_t(code) == TimedOut)
        return QStringLiteral("The file did not answer in time.");
    if (code < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE * 4] = {};
        if (av_strerror(code, text, sizeof text) == 0)
            return QString::fromUtf8(text);
    }
    return QStringLiteral("Unrecognized error value.");
}

void TcbAudioFileReader::CheckStreamResult(int32_t code)
{
    if (code != 0)
        throw EAudioReadError(ErrorText(code), uint32_t(code));
}

// The bytes of a file held in memory.
struct TcbAudioFileReader::TMemorySource : TAudioSource {
    QByteArray bytes;
    int64_t position = 0;

    explicit TMemorySource(const QByteArray& b) : bytes(b) {}
    int Read(uint8_t* buffer, int size) override
    {
        const int count = int(std::min<int64_t>(size, bytes.size() - position));
        if (count <= 0)
            return 0;
        std::memcpy(buffer, bytes.constData() + position, size_t(count));
        position += count;
        return count;
    }
    int64_t Size() const override { return bytes.size(); }
    bool SeekTo(int64_t offset) override
    {
        position = offset;
        return true;
    }
    int64_t Offset() const override { return position; }
};

namespace
{
void QuietFfmpeg()
{
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::atomic<int> deadlineMs{TcbAudioFileReader::DefaultDeadlineMs};
std::mutex sourceHookLock;
TcbAudioFileReader::TSourceHook sourceHook;

int64_t SteadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// Audio containers and the video containers whose sound the console plays (MPEG program
// streams of .mpg, .vob and .dat, AVI, ASF of .wma and .wmv, QuickTime, Matroska). No
// playlist or index format that names further files.
const char* const TcbAudioFileReader::Formats =
    "mp3,wav,w64,asf,mpeg,mpegts,avi,flac,ogg,mov,aac,aiff,au,ac3,eac3,matroska,amr";

int TcbAudioFileReader::DeadlineMs()
{
    return deadlineMs.load();
}

void TcbAudioFileReader::SetDeadlineMs(int ms)
{
    deadlineMs.store(ms > 0 ? ms : DefaultDeadlineMs);
}

void TcbAudioFileReader::SetSourceHook(TSourceHook hook)
{
    std::lock_guard<std::mutex> guard(sourceHookLock);
    sourceHook = std::move(hook);
}

void TcbAudioFileReader::StartDeadline()
{
    m_deadline.store(SteadyNs() + int64_t(DeadlineMs()) * 1000000);
}

int TcbAudioFileReader::Interrupted(void* opaque)
{
    const auto* self = static_cast<const TcbAudioFileReader*>(opaque);
    return self->m_cancelled.load() || SteadyNs() > self->m_deadline.load();
}

void TcbAudioFileReader::Check(int code)
{
    // FFmpeg's demuxers take a failed read for the end of the file: one given up at the
    // deadline is not.
    if (code >= 0 && m_container && m_container->pb && m_container->pb->error == AVERROR_EXIT)
        code = AVERROR_EXIT;
    if (code == AVERROR_EXIT)
        throw EAudioReadError(ErrorText(int32_t(TimedOut)), TimedOut);
    CheckStreamResult(std::min(code, 0));
}

int TcbAudioFileReader::SourceRead(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<TcbAudioFileReader*>(opaque);
    // FFmpeg asks a source of its own for nothing: the deadline is checked here.
    if (Interrupted(self))
        return AVERROR_EXIT;
    const int count = self->m_source->Read(buffer, size);
    return count > 0 ? count : AVERROR_EOF;
}

int64_t TcbAudioFileReader::SourceSeek(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<TcbAudioFileReader*>(opaque);
    TAudioSource& source = *self->m_source;
    const int64_t size = source.Size();
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += source.Offset();
        break;
    case SEEK_END:
        offset += size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0 || offset > size || !source.SeekTo(offset))
        return AVERROR(EINVAL);
    return offset;
}

TcbAudioFileReader::TcbAudioFileReader(const QString& fileName)
{
    QuietFfmpeg();
    {
        std::lock_guard<std::mutex> guard(sourceHookLock);
        if (sourceHook)
            m_source = sourceHook(fileName);
    }
    try {
        // Only local files: a name never selects a network or pipe protocol.
        OpenContainer(m_source ? QByteArray()
                               : "file:" + QFileInfo(fileName).absoluteFilePath().toUtf8());
        m_fileName = fileName;
    } catch (const std::exception& e) {
        // The reader is left closed; the caller reports the refusal.
        qCInfo(kvAudio) << "cannot open" << fileName << ":" << e.what();
        Close();
        throw;
    }
}

TcbAudioFileReader::TcbAudioFileReader(const QByteArray& bytes, const QString& name)
    : TcbAudioFileReader(std::make_unique<TMemorySource>(bytes), name)
{
}

TcbAudioFileReader::TcbAudioFileReader(std::unique_ptr<TAudioSource> source, const QString& name)
    : m_source(std::move(source))
{
    QuietFfmpeg();
    try {
        OpenContainer({});
        m_fileName = name;
    } catch (const std::exception& e) {
        // The reader is left closed; the caller reports the refusal.
        qCInfo(kvAudio) << "cannot open" << name << ":" << e.what();
        Close();
        throw;
    }
}

void TcbAudioFileReader::OpenContainer(const QByteArray& url)
{
    m_container = avformat_alloc_context();
    if (!m_container)
        Check(AVERROR(ENOMEM));
    m_container->interrupt_callback = {&TcbAudioFileReader::Interrupted, this};
    if (m_source) {
        constexpr int BufferSize = 4096;
        auto* buffer = static_cast<unsigned char*>(av_malloc(BufferSize));
        if (buffer)
            m_io = avio_alloc_context(buffer, BufferSize, 0, this, &TcbAudioFileReader::SourceRead,
                                      nullptr, &TcbAudioFileReader::SourceSeek);
        if (!m_io) {
            av_free(buffer);
            Check(AVERROR(ENOMEM));
        }
        m_container->pb = m_io;
        m_container->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // The same doors for every way in: local files only, and containers that name no
    // further files.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", Formats, 0);
    StartDeadline();
    // On failure the context is freed and m_container set to null.
    const int result = avformat_open_input(&m_container, m_source ? nullptr : url.constData(),
                                           nullptr, &options);
    av_dict_free(&options);
    Check(result);
    OpenStream();
}

void TcbAudioFileReader::OpenStream()
{
    StartDeadline();
    Check(avformat_find_stream_info(m_container, nullptr));
    const AVCodec* codec = nullptr;
    m_stream = av_find_best_stream(m_container, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    CheckStreamResult(std::min(m_stream, 0));
    const AVStream* stream = m_container->streams[m_stream];
    m_decoder = avcodec_alloc_context3(codec);
    if (!m_decoder)
        CheckStreamResult(AVERROR(ENOMEM));
    CheckStreamResult(std::min(avcodec_parameters_to_context(m_decoder, stream->codecpar), 0));
    m_decoder->pkt_timebase = stream->time_base;
    CheckStreamResult(std::min(avcodec_open2(m_decoder, codec, nullptr), 0));
    m_packet = av_packet_alloc();
    m_frame = av_frame_alloc();
    if (!m_packet || !m_frame)
        CheckStreamResult(AVERROR(ENOMEM));

    const int channels = m_decoder->ch_layout.nb_channels;
    const int rate = m_decoder->sample_rate;
    if (channels <= 0 || rate <= 0)
        CheckStreamResult(AVERROR_INVALIDDATA);
    // PCM codecs come first among FFmpeg's audio codecs, before ADPCM.
    m_compressed = codec->id < AV_CODEC_ID_PCM_S16LE || codec->id >= AV_CODEC_ID_ADPCM_IMA_QT;
    const int bits = DeliveredBits(codec->id);
    m_outFormat = bits == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    // More than two channels are mixed down to stereo.
    const int delivered = std::min(channels, 2);
    av_channel_layout_default(&m_outLayout, delivered);
    m_format = TWaveFormat::Pcm(uint32_t(rate), uint16_t(delivered), uint16_t(bits));

    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        m_length = av_rescale_q(stream->duration, stream->time_base, {1, UnitsPerSecond});
    else if (m_container->duration != AV_NOPTS_VALUE && m_container->duration > 0)
        m_length = av_rescale(m_container->duration, UnitsPerSecond, AV_TIME_BASE);
    m_lengthKnown = m_length > 0;
    if (!m_lengthKnown) {
        // The container tells no length: a stream without a single sample is empty (known
        // to be 0 long), any other is read to its end.
        EnsureStartKnown();
        m_lengthKnown = m_ended && m_pending.size() <= m_pendingOffset;
    }
}

TcbAudioFileReader::~TcbAudioFileReader()
{
    Close();
}

void TcbAudioFileReader::Close()
{
    swr_free(&m_converter);
    av_channel_layout_uninit(&m_converterLayout);
    av_channel_layout_uninit(&m_outLayout);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_decoder);
    avformat_close_input(&m_container);
    // A context of our own outlives the container that read through it.
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
}

int64_t TcbAudioFileReader::TimeOfSample(int64_t sample) const
{
    return av_rescale(sample, UnitsPerSecond, m_format.SamplesPerSec);
}

bool TcbAudioFileReader::DecodeFrame()
{
    const AVStream* stream = m_container->streams[m_stream];
    for (;;) {
        int result = avcodec_receive_frame(m_decoder, m_frame);
        if (result == 0) {
            const int64_t pts = m_frame->best_effort_timestamp;
            int64_t first;
            if (!m_startKnown) {
                m_startPts = pts != AV_NOPTS_VALUE ? pts : 0;
                m_startKnown = true;
                first = 0;
            } else if (m_discardTo >= 0) {
                first = pts != AV_NOPTS_VALUE ? av_rescale_q(pts - m_startPts, stream->time_base,
                                                             {1, int(m_format.SamplesPerSec)})
                                              : m_nextSample;
            } else {
                first = m_nextSample +
                        int64_t(m_pending.size() - m_pendingOffset) / m_format.BlockAlign;
            }
            const int64_t count = m_frame->nb_samples;
            if (m_discardTo >= 0 && first + count <= m_discardTo) {
                av_frame_unref(m_frame);
                continue; // still before the seek target
            }
            ConvertFrame(first);
            av_frame_unref(m_frame);
            return true;
        }
        if (result == AVERROR_EOF) {
            m_ended = true;
            // The converter's last samples, held back while it changed the rate.
            FlushConverter();
            return m_pending.size() > m_pendingOffset;
        }
        if (result != AVERROR(EAGAIN))
            CheckStreamResult(result);
        if (m_inputEnded) {
            m_ended = true;
            return false;
        }
        result = av_read_frame(m_container, m_packet);
        if (result < 0)
            Check(result == AVERROR_EXIT ? result : 0); // past the deadline: not at its end
        if (result < 0) {
            // The end of the file, or nothing more can be read from it: drain the decoder.
            m_inputEnded = true;
            avcodec_send_packet(m_decoder, nullptr);
            continue;
        }
        if (m_packet->stream_index != m_stream) {
            av_packet_unref(m_packet);
            continue;
        }
        result = avcodec_send_packet(m_decoder, m_packet);
        av_packet_unref(m_packet);
        // A damaged packet is skipped; the file plays on after it.
        if (result < 0 && result != AVERROR_INVALIDDATA && result != AVERROR(EAGAIN))
            CheckStreamResult(result);
    }
}

bool TcbAudioFileReader::ConverterFits() const
{
    return m_converter && m_converterFormat == m_frame->format &&
           m_converterRate == m_frame->sample_rate &&
           av_channel_layout_compare(&m_converterLayout, &m_frame->ch_layout) == 0;
}

void TcbAudioFileReader::FlushConverter()
{
    if (!m_converter)
        return;
    const int room = swr_get_out_samples(m_converter, 0);
    if (room <= 0)
        return;
    const size_t start = m_pending.size();
    m_pending.resize(start + size_t(room) * m_format.BlockAlign);
    uint8_t* out = m_pending.data() + start;
    const int made = swr_convert(m_converter, &out, room, nullptr, 0);
    m_pending.resize(start + size_t(std::max(made, 0)) * m_format.BlockAlign);
}

void TcbAudioFileReader::ConvertFrame(int64_t first)
{
    const int count = m_frame->nb_samples;
    const int channels = m_format.Channels;
    const int rate = int(m_format.SamplesPerSec);
    if (m_pendingOffset >= m_pending.size()) {
        m_pending.clear();
        m_pendingOffset = 0;
    }
    const size_t frameBytes = m_format.BlockAlign;
    // A converter made for another input gives up what it still holds first.
    if (m_converter && !ConverterFits())
        FlushConverter();
    const size_t start = m_pending.size();

    const bool packedSame =
        m_frame->format == m_outFormat ||
        (channels == 1 && m_frame->format == av_get_planar_sample_fmt(AVSampleFormat(m_outFormat)));
    if (!m_converter && packedSame && m_frame->ch_layout.nb_channels == channels &&
        m_frame->sample_rate == rate) {
        const size_t converted = size_t(count) * frameBytes;
        m_pending.resize(start + converted);
        std::memcpy(m_pending.data() + start, m_frame->extended_data[0], converted);
    } else {
        // The decoder may change its format, its channels or its rate part way (joined
        // files, a recording that changes layout): the converter follows every change and
        // always delivers the format announced at the opening.
        if (!ConverterFits()) {
            swr_free(&m_converter);
            av_channel_layout_uninit(&m_converterLayout);
            AVChannelLayout inLayout;
            CopyKnownLayout(&inLayout, m_frame->ch_layout);
            int result = swr_alloc_set_opts2(&m_converter, &m_outLayout,
                                             AVSampleFormat(m_outFormat), rate, &inLayout,
                                             AVSampleFormat(m_frame->format),
                                             m_frame->sample_rate, 0, nullptr);
            av_channel_layout_uninit(&inLayout);
            if (result >= 0)
                result = swr_init(m_converter);
            if (result < 0) {
                swr_free(&m_converter);
                CheckStreamResult(result);
            }
            m_converterFormat = m_frame->format;
            m_converterRate = m_frame->sample_rate;
            av_channel_layout_copy(&m_converterLayout, &m_frame->ch_layout);
        }
        const int room = swr_get_out_samples(m_converter, count);
        if (room < 0)
            CheckStreamResult(room);
        m_pending.resize(start + size_t(room) * frameBytes);
        uint8_t* out = m_pending.data() + start;
        const int made = swr_convert(m_converter, &out, room,
                                     const_cast<const uint8_t**>(m_frame->extended_data), count);
        if (made < 0) {
            m_pending.resize(start);
            CheckStreamResult(made);
        }
        m_pending.resize(start + size_t(made) * frameBytes);
    }
    if (start == 0)
        m_nextSample = first;
    if (m_discardTo >= 0) {
        // The first frames after a seek: start exactly at the target. What lies before it
        // is dropped, a whole frame (and what a converter gave up before it) when the
        // frame ends before the target; the next frame is then tried.
        const int64_t skip = std::max<int64_t>(0, m_discardTo - first);
        const int64_t frameSamples = int64_t((m_pending.size() - start) / frameBytes);
        if (skip >= frameSamples) {
            m_pending.clear();
            m_pendingOffset = 0;
            return;
        }
        m_pendingOffset = start + size_t(skip) * frameBytes;
        m_nextSample = first + skip;
        m_discardTo = -1;
    }
}

void TcbAudioFileReader::EnsureStartKnown()
{
    if (m_startKnown)
        return;
    if (!DecodeFrame()) {
        m_startKnown = true;
        const int64_t start = m_container->streams[m_stream]->start_time;
        m_startPts = start != AV_NOPTS_VALUE ? start : 0;
    }
}

uint32_t TcbAudioFileReader::Read(void* buffer, uint32_t size)
{
    const uint32_t align = m_format.BlockAlign;
    if (size == 0 || size < align)
        CheckStreamResult(int32_t(InvalidBufferSize));
    const size_t wanted = size - size % align;
    StartDeadline();
    auto* out = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    int64_t first = -1;
    while (got < wanted) {
        const size_t available =
            m_pending.size() > m_pendingOffset ? m_pending.size() - m_pendingOffset : 0;
        if (available == 0) {
            if (m_ended || !DecodeFrame())
                break;
            continue;
        }
        if (first < 0)
            first = m_nextSample;
        const size_t take = std::min(available, wanted - got);
        std::memcpy(out + got, m_pending.data() + m_pendingOffset, take);
        m_pendingOffset += take;
        m_nextSample += int64_t(take / align);
        got += take;
    }
    if (got == 0)
        return 0;
    m_sampleStart = TimeOfSample(first);
    m_sampleEnd = TimeOfSample(m_nextSample);
    if (m_sampleStart > m_sampleEnd)
        m_sampleStart = m_sampleEnd;
    m_position = m_sampleEnd;
    return uint32_t(got);
}

void TcbAudioFileReader::Seek(int64_t time)
{
    if (time == m_position)
        return;
    time = m_lengthKnown ? std::clamp<int64_t>(time, 0, m_length) : std::max<int64_t>(time, 0);
    StartDeadline();
    EnsureStartKnown();
    const int rate = int(m_format.SamplesPerSec);
    const int64_t target = av_rescale_rnd(time, rate, UnitsPerSecond, AV_ROUND_DOWN);
    const int64_t pendingFrames = int64_t(m_pending.size() - m_pendingOffset) / m_format.BlockAlign;
    if (target >= m_nextSample && target < m_nextSample + pendingFrames) {
        // Already decoded: drop the samples before the target.
        m_pendingOffset += size_t(target - m_nextSample) * m_format.BlockAlign;
        m_nextSample = target;
        m_position = time;
        return;
    }
    if (target == m_nextSample && pendingFrames == 0 && !m_ended) {
        m_position = time;
        return;
    }
    // Compressed audio is decoded from a little earlier, so that the decoder's state at
    // the target is the one it has when reading on from the start.
    const int64_t preroll = m_compressed ? rate / 2 : 0;
    const int64_t from = std::max<int64_t>(0, target - preroll);
    const AVStream* stream = m_container->streams[m_stream];
    const int64_t timestamp = m_startPts + av_rescale_q(from, {1, rate}, stream->time_base);
    int result = avformat_seek_file(m_container, m_stream, INT64_MIN, timestamp, timestamp, 0);
    if (result < 0)
        result = av_seek_frame(m_container, m_stream, timestamp, AVSEEK_FLAG_BACKWARD);
    Check(result);
    avcodec_flush_buffers(m_decoder);
    swr_free(&m_converter); // forgets what it held of the old place
    m_pending.clear();
    m_pendingOffset = 0;
    m_inputEnded = false;
    m_ended = false;
    m_discardTo = target;
    m_nextSample = target;
    m_position = time;
}
