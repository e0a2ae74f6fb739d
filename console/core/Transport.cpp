/*
 * Turns the audio a channel is about to play into meter readings, and carries out a player's
 * transport actions and its two display timers. PeakLevel finds the largest swing of one channel's
 * high sample byte from the centre, using ByteRange for the scan, and ScaledLevel lowers that
 * reading by the volume bar. Every hand transport action except seeking goes through OnOpenFile,
 * which checks the player's range, timed mode and open file before acting. PositionTick and
 * LevelTick read each player's channel, and the m_metersLit flags let a silent player's meters be
 * sent 0 only once.
 */
#include "Transport.h"

#include "CommUtils.h"
#include "ConsoleCore.h"
#include "ConsoleLog.h"
#include "Playback.h"
#include "cbDSMixerChannel.h"

#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <exception>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// The largest and smallest of the bytes at `msb` in each of `frames` frames, each turned
// unsigned around 128 when `flip` (16-bit audio). Sixteen bytes at a time where the
// processor has SSE2 and a frame divides sixteen bytes: the meters read 100 ms of each
// playing channel ten times a second.
void ByteRange(const uint8_t* data, uint32_t frames, int blockAlign, int msb, bool flip,
               int& maximum, int& minimum)
{
    // XOR with 0x80 makes the signed high byte of a 16-bit sample unsigned around 128, so 0xFF (a
    // sample just below zero) becomes 0x7F, just below the centre, as in 8-bit audio.
    const uint8_t bias = flip ? 0x80 : 0;
    uint8_t high = 0;
    uint8_t low = 255;
    // f is shared by both loops: the SSE2 loop leaves behind the frames that do not fill a whole
    // 16-byte block, and the byte loop finishes them.
    uint32_t f = 0;
#if defined(__SSE2__)
    // Only frame sizes of 1, 2, 4, 8 or 16 bytes qualify; 16-bit stereo (4 bytes) takes four
    // frames per load, while a 6-byte frame uses the byte loop alone.
    if (16 % blockAlign == 0) {
        alignas(16) uint8_t pick[16];
        for (int lane = 0; lane < 16; ++lane)
            pick[lane] = lane % blockAlign == msb ? 0xFF : 0;
        const __m128i picked = _mm_load_si128(reinterpret_cast<const __m128i*>(pick));
        const __m128i others = _mm_andnot_si128(picked, _mm_set1_epi8(char(0xFF)));
        const __m128i flipped = _mm_set1_epi8(char(bias));
        __m128i most = _mm_setzero_si128();
        __m128i least = _mm_set1_epi8(char(0xFF));
        const uint32_t perBlock = uint32_t(16 / blockAlign);
        // The load goes ahead only while perBlock whole frames remain, so the 16 bytes read never
        // go past the frames counted.
        for (; f + perBlock <= frames; f += perBlock) {
            const __m128i bytes = _mm_xor_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + size_t(f) * uint32_t(blockAlign))),
                flipped);
            // The other bytes count as 0 for the largest and as 255 for the smallest.
            most = _mm_max_epu8(most, _mm_and_si128(bytes, picked));
            least = _mm_min_epu8(least, _mm_or_si128(bytes, others));
        }
        alignas(16) uint8_t mostLanes[16];
        alignas(16) uint8_t leastLanes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(mostLanes), most);
        _mm_store_si128(reinterpret_cast<__m128i*>(leastLanes), least);
        // Unpicked lanes hold 0 in most and 255 in least, so folding all sixteen lanes changes
        // neither result.
        for (int lane = 0; lane < 16; ++lane) {
            high = std::max(high, mostLanes[lane]);
            low = std::min(low, leastLanes[lane]);
        }
    }
#endif
    for (; f < frames; ++f) {
        const uint8_t value = uint8_t(data[size_t(f) * uint32_t(blockAlign) + uint32_t(msb)] ^ bias);
        high = std::max(high, value);
        low = std::min(low, value);
    }
    maximum = high;
    minimum = low;
}
} // namespace

int PeakLevel(const uint8_t* data, uint32_t bytes, int blockAlign, int bits, int channel,
              uint32_t frameLimit)
{
    // Any bit depth other than 8 or 16, a missing buffer or a non-positive frame size reads 0.
    if (!data || blockAlign <= 0 || (bits != 8 && bits != 16))
        return 0;
    // A trailing partial frame is dropped by the division, and no more than frameLimit frames are
    // scanned.
    const uint32_t frames = std::min<uint32_t>(frameLimit, bytes / uint32_t(blockAlign));
    if (frames == 0)
        return 0;
    const int bytesPerSample = bits / 8;
    // The most significant byte of a sample: the byte itself for 8-bit audio, the high
    // byte of a little-endian 16-bit sample, turned unsigned around 128 like 8-bit audio.
    const int msb = channel * bytesPerSample + bytesPerSample - 1;
    int maximum = 0;
    int minimum = 255;
    ByteRange(data, frames, blockAlign, msb, bits == 16, maximum, minimum);
    // For example, maximum 192 and minimum 100 give high 64 and low 28, so e is 64 and sqrt(0.5) *
    // 100 gives 70; a minimum of 0 gives e 128 and the top reading, 100.
    const int low = std::abs(minimum - 128);
    const int high = std::abs(maximum - 128);
    const int e = low > high ? low : high;
    return int(std::sqrt(e / 128.0) * 100.0);
}

int ScaledLevel(int level, int volume)
{
    if (volume == 0)
        return level;
    // With volume -2500 and level 80, trunc(-0.5 * 80) is -40, so the reading is 40; -5000 gives
    // 0.
    return level + int(std::trunc(volume / 5000.0 * level));
}

TTransport::TTransport(TConsoleCore& core) : QObject(&core), m_core(core)
{
    setObjectName("Transport");
}

template <typename Action>
void TTransport::OnOpenFile(int player, const char* what, Action action, bool startWhenClosed)
{
    // An out-of-range player or one in timed mode is ignored without logging.
    if (player < 0 || player >= PlayerCount || m_core.Info(player).TimedRunning)
        return;
    TcbDSMixerChannel* channel = m_core.Channel(player);
    // A name whose file no longer exists on disk counts as no open file.
    const bool open =
        channel && !channel->FileName().isEmpty() && QFileInfo(channel->FileName()).isFile();
    if (!open) {
        // Only Play passes startWhenClosed, so the other actions do nothing without a file.
        if (startWhenClosed)
            m_core.Playback().NextInManualList(player, true);
        return;
    }
    try {
        action(*channel);
    } catch (const std::exception& e) {
        // A card that refuses leaves the channel as it was.
        qCWarning(kvConsole) << "player" << player + 1 << what << "refused:" << e.what();
    }
}

void TTransport::Play(int player)
{
    OnOpenFile(
        player, "play", [&](TcbDSMixerChannel&) { m_core.Playback().PlayChannel(player); }, true);
}

void TTransport::Pause(int player)
{
    OnOpenFile(player, "pause", [](TcbDSMixerChannel& channel) { channel.Pause(); });
}

void TTransport::Stop(int player)
{
    OnOpenFile(player, "stop", [&](TcbDSMixerChannel&) { m_core.Playback().StopAndClose(player); });
}

void TTransport::Previous(int player)
{
    OnOpenFile(player, "previous",
               [&](TcbDSMixerChannel&) { m_core.Playback().PreviousInManualList(player); });
}

void TTransport::Next(int player)
{
    OnOpenFile(player, "next",
               [&](TcbDSMixerChannel&) { m_core.Playback().NextInManualList(player, false); });
}

void TTransport::BeginSeek(int player)
{
    if (!m_core.Info(player).TimedRunning)
        m_core.Info(player).Seeking = true;
}

void TTransport::SeekTo(int player, int ms)
{
    TPlayerInformation& info = m_core.Info(player);
    TcbDSMixerChannel* channel = m_core.Channel(player);
    if (!info.TimedRunning && channel && !channel->FileName().isEmpty()) {
        try {
            // The channel is paused and moved, then played on through Playback; a refusal at any
            // step is only logged.
            channel->Pause();
            channel->SetPosition(ms);
            m_core.Playback().PlayChannel(player);
        } catch (const std::exception& e) {
            qCWarning(kvConsole) << "player" << player + 1 << "cannot seek:" << e.what();
        }
    }
    // Seeking is cleared even when the seek was ignored or refused, so PositionTick shows progress
    // again.
    info.Seeking = false;
}

void TTransport::EndSeek(int player)
{
    m_core.Info(player).Seeking = false;
}

void TTransport::PositionTick()
{
    QTimer* timer = m_core.PositionTimer();
    const bool wasActive = timer->isActive();
    // The timer is stopped while every channel is read and restarted only if it was running, so
    // its next interval counts from the end of this pass.
    timer->stop();
    for (int p = 0; p < PlayerCount; ++p) {
        TcbDSMixerChannel* channel = m_core.Channel(p);
        if (!channel)
            continue;
        try {
            const uint32_t position = uint32_t(std::max(0, channel->Position()));
            // Elapsed time is shown in whole seconds: 61 900 ms shows as 61 000.
            const uint16_t seconds = uint16_t(position / 1000);
            m_core.ShowElapsed(p, int(seconds) * 1000);
            if (!m_core.Info(p).Seeking) {
                const uint32_t lengthSeconds = uint32_t(std::max(0, channel->Duration())) / 1000;
                // A file shorter than a second keeps the bar where it is.
                if (lengthSeconds > 0)
                    m_core.ShowProgress(p, int(position / lengthSeconds));
            }
        } catch (const std::exception& e) {
            qCWarning(kvConsole) << "player" << p + 1 << "position unreadable:" << e.what();
        }
    }
    if (wasActive)
        timer->start();
}

void TTransport::LevelTick()
{
    for (int p = 0; p < PlayerCount; ++p)
        LevelOfPlayer(p);
}

void TTransport::LevelOfPlayer(int player)
{
    TPlayerState& state = m_core.Player(player);
    TcbDSMixerChannel* channel = state.Channel;
    if (!channel || channel->State() != TChannelState::Playing) {
        MetersToZero(player);
        return;
    }
    // At 44 100 Hz and a 100 ms timer this is 4 410 frames, the audio due before the next tick; it
    // is never below 1.
    const uint32_t frames = std::max<uint32_t>(
        1, uint32_t(channel->SampleRate()) * uint32_t(m_core.LevelTimer()->interval()) / 1000);
    const int meterChannels = channel->Channels() > 1 ? 2 : 1;
    const int blockAlign = channel->BlockAlign();
    int level[2] = {0, 0};
    bool read = false;
    try {
        const TPeekData peek = channel->PeekPlayData(0, uint32_t(blockAlign) * frames);
        // Right after a refill has caught up with the cursor there is nothing to look at;
        // the meters then keep their readings rather than flicker.
        read = blockAlign > 0 && peek.Length1 >= uint32_t(blockAlign);
        for (int d = 0; read && d < meterChannels; ++d)
            level[d] = PeakLevel(peek.Data1, peek.Length1, blockAlign, channel->Bits(), d, frames);
    } catch (const std::exception& e) {
        qCWarning(kvConsole) << "player" << player + 1 << "levels unreadable:" << e.what();
        read = false;
    }
    // EndPeek runs whether or not the peek or the reading threw.
    channel->EndPeek();
    if (!read)
        return;
    // A one-channel file shows its level on both meters.
    if (meterChannels == 1)
        level[1] = level[0];

    const uint8_t pan = state.Info.PanType;
    // PanType 0 lights only the first meter, 1 only the second, 2 both; any other value leaves
    // both at 0.
    m_core.ShowLevels(player, pan == 0 || pan == 2 ? ScaledLevel(level[0], state.Volume) : 0,
                      pan == 1 || pan == 2 ? ScaledLevel(level[1], state.Volume) : 0);
    m_metersLit[player] = true;
    // The all-call meters follow the lead player's first channel at the broadcast volume, shown
    // equally on both sides.
    if (player == m_core.Broadcast().Lead) {
        const int common = ScaledLevel(level[0], m_core.Broadcast().Volume);
        m_core.ShowBroadcastLevels(common, common);
        m_broadcastMetersLit = true;
    }
}

void TTransport::MetersToZero(int player)
{
    // The 0 is sent only when the meters were lit, so an idle player does not repaint them every
    // tick.
    if (m_metersLit[player]) {
        m_metersLit[player] = false;
        m_core.ShowLevels(player, 0, 0);
    }
    if (player == m_core.Broadcast().Lead && m_broadcastMetersLit) {
        m_broadcastMetersLit = false;
        m_core.ShowBroadcastLevels(0, 0);
    }
}
