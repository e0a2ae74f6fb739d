/*
 * Implements the ring's lock-free play path. Create() checks the PCM format and allocates the byte
 * ring, the scratch block and the kept memory. The writer and the main thread change the packed
 * cursor, available and moves word by compare-exchange in Publish() and SetCursor(). MixInto() on
 * the sound thread takes one snapshot of that word and converts audio through Pull(), directly or
 * through the resampler. It adds the block with its gains to the mix and records it in kept
 * memory, then writes the moved cursor back only if no SetCursor() came in between. AddKept()
 * later mixes the kept audio again with other gains.
 */
#include "SoundRing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr uint32_t MinRate = 100;
// Largest ring: cursor and available each have 28 bits in the state word, so every byte offset up
// to this fits.
constexpr uint32_t MaxBytes = 0x0FFFFFFF;

// 16-bit stereo frames as floats, four frames at a time where the processor has SSE2
// (every x86-64 does): the sound thread converts every frame a ring plays.
void WideStereoToFloat(const uint8_t* src, float* dst, uint32_t frames)
{
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
    for (; i + 4 <= frames; i += 4) {
        // Sixteen bytes are four stereo frames of two 16-bit samples each, eight samples in all.
        const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + size_t(i) * 4));
        // Each sample doubled into a 32-bit lane, shifted back down with its sign.
        const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(samples, samples), 16);
        const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(samples, samples), 16);
        // The low half holds frames i and i+1 and the high half frames i+2 and i+3, four floats
        // each; for example, -32768 becomes -1.0.
        _mm_storeu_ps(dst + size_t(i) * 2, _mm_mul_ps(_mm_cvtepi32_ps(low), scale));
        _mm_storeu_ps(dst + size_t(i) * 2 + 4, _mm_mul_ps(_mm_cvtepi32_ps(high), scale));
    }
#endif
    // The leftover 0 to 3 frames, or all frames without SSE2; memcpy reads the samples whatever
    // the source's alignment.
    for (; i < frames; ++i) {
        int16_t side[2];
        std::memcpy(side, src + size_t(i) * 4, 4);
        dst[2 * i] = float(side[0]) * (1.0f / 32768.0f);
        dst[2 * i + 1] = float(side[1]) * (1.0f / 32768.0f);
    }
}

// Adds interleaved stereo frames times their sides' gains to the mix, two frames at a
// time with SSE2.
void AddWithGains(float* mix, const float* frames, uint32_t count, float left, float right)
{
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128 gains = _mm_setr_ps(left, right, left, right);
    // Each 128-bit step covers two stereo frames, so an odd count leaves its last frame to the
    // loop below.
    for (; i + 2 <= count; i += 2) {
        float* at = mix + size_t(i) * 2;
        _mm_storeu_ps(at, _mm_add_ps(_mm_loadu_ps(at),
                                     _mm_mul_ps(_mm_loadu_ps(frames + size_t(i) * 2), gains)));
    }
#endif
    for (; i < count; ++i) {
        mix[2 * i] += frames[2 * i] * left;
        mix[2 * i + 1] += frames[2 * i + 1] * right;
    }
}
} // namespace

float AttenuationGain(int32_t hundredthsDb)
{
    // -10000 hundredths is -100 dB, taken as silence. Otherwise the gain is 10^(h/2000), from
    // dB/20 with h/100 dB; for example, -600 gives 10^-0.3 ≈ 0.501.
    if (hundredthsDb <= -10000)
        return 0.0f;
    if (hundredthsDb >= 0)
        return 1.0f;
    return float(std::pow(10.0, hundredthsDb / 2000.0));
}

std::unique_ptr<TSoundRing> TSoundRing::Create(const TWaveFormat& format, uint32_t bytes,
                                               ESoundResult& result)
{
    // For example, 22050 Hz 16-bit stereo needs BlockAlign 4 and AvgBytesPerSec 88200; the product
    // is taken in 64 bits so a large rate cannot wrap into a false match.
    const bool pcm =
        format.FormatTag == 1 && (format.Channels == 1 || format.Channels == 2) &&
        (format.BitsPerSample == 8 || format.BitsPerSample == 16) &&
        format.BlockAlign == format.Channels * format.BitsPerSample / 8 &&
        format.SamplesPerSec >= MinRate &&
        uint64_t(format.AvgBytesPerSec) == uint64_t(format.SamplesPerSec) * format.BlockAlign;
    if (!pcm) {
        result = ESoundResult::BadFormat;
        return nullptr;
    }
    // The ring holds whole frames, at least one, within the 28-bit limit.
    if (bytes < format.BlockAlign || bytes > MaxBytes || bytes % format.BlockAlign != 0) {
        result = ESoundResult::InvalidParam;
        return nullptr;
    }
    std::unique_ptr<TSoundRing> ring(new TSoundRing);
    ring->m_format = format;
    ring->m_size = bytes;
    ring->m_data.reset(new (std::nothrow) uint8_t[bytes]);
    if (!ring->m_data) {
        result = ESoundResult::OutOfMemory;
        return nullptr;
    }
    // Silence: 8-bit PCM is unsigned with 128 as its zero, while 16-bit PCM is signed with zero at
    // 0.
    std::memset(ring->m_data.get(), format.BitsPerSample == 8 ? 128 : 0, bytes);
    ring->m_direct = format.SamplesPerSec == SoundOutputRate;
    if (!ring->m_direct)
        ring->m_resampler.Prepare(format.SamplesPerSec, SoundOutputRate, MaxBlock);
    ring->m_scratch.assign(size_t(MaxBlock) * 2, 0.0f);
    // Left untouched until played: only frames MixInto() wrote are ever read.
    ring->m_kept.reset(new (std::nothrow) float[size_t(KeptFrames) * 2]);
    if (!ring->m_kept) {
        result = ESoundResult::OutOfMemory;
        return nullptr;
    }
    result = ESoundResult::Ok;
    return ring;
}

void TSoundRing::SetCursor(uint32_t offset)
{
    // Rounds down to a frame start: offset 10 with BlockAlign 4 becomes 8.
    offset -= offset % m_format.BlockAlign;
    uint64_t old = m_state.load(std::memory_order_acquire);
    // Available drops to 0 and moves grows (kept mod 256 by State()), so MixInto()'s write-back,
    // which requires an unchanged moves count, fails and this cursor stands.
    while (!m_state.compare_exchange_weak(old, State(offset, 0, MovesOf(old) + 1),
                                          std::memory_order_acq_rel))
        ;
}

void TSoundRing::Publish(uint32_t bytes)
{
    uint64_t old = m_state.load(std::memory_order_acquire);
    for (;;) {
        // The sum is taken in 64 bits and clamped to the ring's size; cursor and moves are taken
        // from the latest word on each retry.
        const uint32_t available = std::min<uint64_t>(m_size, uint64_t(AvailableOf(old)) + bytes);
        if (m_state.compare_exchange_weak(old, State(CursorOf(old), available, MovesOf(old)),
                                          std::memory_order_acq_rel))
            return;
    }
}

bool TSoundRing::Holds(uint32_t frames) const
{
    // At another rate the resampler reads a few frames beyond the ones it puts out.
    const uint64_t needed =
        m_direct ? frames : uint64_t(frames) * m_format.SamplesPerSec / SoundOutputRate + 8;
    return Available() / m_format.BlockAlign >= needed;
}

void TSoundRing::SetGains(int32_t volume, int32_t pan)
{
    const float gain = AttenuationGain(volume);
    // A pan to one side attenuates the other side only.
    m_gainLeft.store(gain * (pan > 0 ? AttenuationGain(-pan) : 1.0f), std::memory_order_relaxed);
    m_gainRight.store(gain * (pan < 0 ? AttenuationGain(pan) : 1.0f), std::memory_order_relaxed);
}

void TSoundRing::Pull(uint32_t& cursor, uint32_t& available, float* dst, uint32_t frames) const
{
    const uint32_t align = m_format.BlockAlign;
    const bool stereo = m_format.Channels == 2;
    const bool wide = m_format.BitsPerSample == 16;
    while (frames > 0) {
        // Bounded by the frames wanted, the frames before the ring's end and the frames written.
        // With size 4096, align 4, cursor 4000 and 1000 bytes available, run is at most 24, and
        // the next pass starts at 0.
        const uint32_t run = std::min({frames, (m_size - cursor) / align, available / align});
        if (run == 0) {
            // Nothing more written: silence, and the cursor waits for the writer.
            std::fill(dst, dst + size_t(frames) * 2, 0.0f);
            return;
        }
        const uint8_t* src = m_data.get() + cursor;
        // Every branch writes stereo: a mono sample goes to both sides.
        if (wide && stereo) {
            WideStereoToFloat(src, dst, run);
        } else if (wide) {
            for (uint32_t i = 0; i < run; ++i) {
                int16_t sample;
                std::memcpy(&sample, src + i * align, 2);
                dst[2 * i] = dst[2 * i + 1] = float(sample) * (1.0f / 32768.0f);
            }
        } else {
            for (uint32_t i = 0; i < run; ++i) {
                // 8-bit samples centre on 128 and scale by 1/128.
                const int left = src[i * align] - 128;
                const int right = stereo ? src[i * align + 1] - 128 : left;
                dst[2 * i] = float(left) * (1.0f / 128.0f);
                dst[2 * i + 1] = float(right) * (1.0f / 128.0f);
            }
        }
        dst += size_t(run) * 2;
        frames -= run;
        cursor += run * align;
        available -= run * align;
        // run never passes the ring's end and the size is a whole number of frames, so the cursor
        // lands exactly on m_size before it wraps.
        if (cursor >= m_size)
            cursor = 0;
    }
}

void TSoundRing::Keep(float* kept, uint64_t first, const float* frames, uint32_t count)
{
    while (count > 0) {
        // A run stops at the end of kept memory: first 65530 with count 10 gives 6 frames at
        // 65530..65535, then 4 at 0.
        const uint32_t at = uint32_t(first % KeptFrames);
        const uint32_t run = std::min(count, KeptFrames - at);
        std::memcpy(kept + size_t(at) * 2, frames, size_t(run) * 2 * sizeof(float));
        first += run;
        frames += size_t(run) * 2;
        count -= run;
    }
}

void TSoundRing::AddKept(float* mix, uint64_t from, uint64_t to, float left, float right) const
{
    // from rises to the stretch's start and to no more than KeptFrames before m_keptTo, whose
    // older slots are overwritten: with m_keptTo 70000, from is at least 4464.
    from = std::max({from, m_keptFrom, m_keptTo - std::min<uint64_t>(m_keptTo, KeptFrames)});
    to = std::min(to, m_keptTo);
    for (uint64_t f = from; f < to; ++f) {
        const size_t at = size_t(f % KeptFrames) * 2;
        mix[at] += m_kept[at] * left;
        mix[at + 1] += m_kept[at + 1] * right;
    }
}

uint32_t TSoundRing::MixInto(float* mix, uint32_t frames, int64_t heardUs, uint64_t firstFrame)
{
    if (!m_playing.load(std::memory_order_acquire))
        return 0;
    const int64_t stopUs = m_stopUs.load(std::memory_order_acquire);
    if (stopUs != NoStop) {
        if (stopUs <= heardUs)
            return 0;
        // Frames before the stop, truncated: 10000 µs at 44100 Hz is 441 frames.
        const int64_t before = (stopUs - heardUs) * SoundOutputRate / 1000000;
        if (before < int64_t(frames))
            frames = uint32_t(before);
        if (frames == 0)
            return 0;
    }
    const int64_t startUs = m_startUs.load(std::memory_order_relaxed);
    uint32_t waited = 0;
    if (startUs > heardUs) {
        // For example, 5000 µs is 220 frames (220.5 truncated); mix moves by two floats per frame
        // waited.
        const int64_t wait = (startUs - heardUs) * SoundOutputRate / 1000000;
        if (wait >= int64_t(frames))
            return 0;
        waited = uint32_t(wait);
        mix += wait * 2;
        frames -= waited;
    }
    // Pairs with Publish(): what the writer wrote before it is visible here.
    uint64_t start = m_state.load(std::memory_order_acquire);
    const uint32_t moves = MovesOf(start);
    // A new moves count means SetCursor() ran; the resampler's history belongs to the old
    // position.
    if (moves != m_cursorMovesSeen) {
        m_cursorMovesSeen = moves;
        if (!m_direct)
            m_resampler.Reset();
    }
    uint32_t cursor = CursorOf(start);
    uint32_t available = AvailableOf(start);
    const uint32_t before = available;
    // The ring's audio goes straight to where it is kept, unless the block wraps there.
    const uint64_t first = firstFrame + waited;
    const uint32_t at = uint32_t(first % KeptFrames);
    // At slot 65000, a block of 1024 frames would end at 66024 > 65536, so it goes to scratch and
    // Keep() splits it.
    const bool wraps = at + frames > KeptFrames;
    float* block = wraps ? m_scratch.data() : &m_kept[size_t(at) * 2];
    if (m_direct)
        Pull(cursor, available, block, frames);
    else
        m_resampler.Render(block, frames,
                           [&](float* dst, uint32_t n) { Pull(cursor, available, dst, n); });
    const float left = m_gainLeft.load(std::memory_order_relaxed);
    const float right = m_gainRight.load(std::memory_order_relaxed);
    AddWithGains(mix, block, frames, left, right);
    // A block that does not follow the last kept one starts a new stretch, so AddKept() never
    // joins audio across a gap.
    if (first != m_keptTo)
        m_keptFrom = first;
    m_keptTo = first + frames;
    if (wraps)
        Keep(m_kept.get(), first, block, frames);
    // The writer may have published more meanwhile; a cursor set by the main thread
    // meanwhile wins over the one played on.
    const uint32_t consumed = before - available;
    uint64_t now = start;
    while (MovesOf(now) == moves) {
        // Bytes published meanwhile stay available, because rest comes from the newest word. If
        // moves changed, the loop ends without a write, and m_played is not increased.
        const uint32_t rest = AvailableOf(now) - std::min(AvailableOf(now), consumed);
        if (m_state.compare_exchange_weak(now, State(cursor, rest, moves),
                                          std::memory_order_acq_rel)) {
            m_played.fetch_add(consumed, std::memory_order_release);
            break;
        }
    }
    // The frames waited count too, since the return runs from the block's start.
    return waited + frames;
}
