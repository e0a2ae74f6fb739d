#pragma once
// The memory of one secondary buffer and everything the sound thread needs to play it:
// the looping ring in the buffer's own format, its play cursor, how much audio lies
// written ahead of the cursor, play state, gains and the conversion to the card's
// 44100 Hz stereo. The cursor never passes the last byte written: when the writer falls
// behind, the ring plays silence and waits, and never plays old audio again.
//
// A note on threads: one writer thread at a time (the owner's main thread or its refill
// worker) writes the free part of the ring (from the end of the written audio up to the
// cursor), then calls Publish() with the byte count; the main thread sets the play
// state, cursor and gains. The sound thread calls only MixInto(), which reads the
// written audio ahead of the cursor and moves the cursor on. Everything the threads
// share is an atomic; MixInto() takes no lock, allocates nothing and never waits.
#include "SoundOutput.h"
#include "SoundResampler.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

class TSoundRing
{
public:
    // Largest block of output frames MixInto() is given.
    static constexpr uint32_t MaxBlock = 1024;
    // Output frames of its own audio (before its gains) that a ring keeps, so that a
    // change of its gains can be applied to audio already queued for the card: about
    // 1.5 s, more than the card's queue.
    static constexpr uint32_t KeptFrames = 65536;

    // Checks the format and size and allocates everything; nullptr with the reason in
    // result when the layer cannot play it.
    static std::unique_ptr<TSoundRing> Create(const TWaveFormat& format, uint32_t bytes,
                                              ESoundResult& result);

    const TWaveFormat& Format() const { return m_format; }
    uint32_t Size() const { return m_size; }
    uint8_t* Data() { return m_data.get(); }

    // Writer: `bytes` more audio lie written after what was written before.
    void Publish(uint32_t bytes);
    // Bytes written ahead of the cursor and not yet played.
    uint32_t Available() const { return AvailableOf(m_state.load(std::memory_order_acquire)); }
    // Whether the audio written ahead of the cursor lasts for `frames` output frames.
    bool Holds(uint32_t frames) const;
    // Bytes played since the ring was made; only ever grows.
    uint64_t Played() const { return m_played.load(std::memory_order_acquire); }

    // Main thread. A ring set playing with a start time (microseconds of the output's
    // clock) stays silent, its cursor unmoved, until the frame heard at that time.
    void SetPlaying(bool playing, int64_t startUs = 0)
    {
        m_startUs.store(startUs, std::memory_order_relaxed);
        m_stopUs.store(NoStop, std::memory_order_relaxed);
        m_playing.store(playing, std::memory_order_release);
    }
    // Main thread: a playing ring falls silent, its cursor unmoved, from the frame heard
    // at `stopUs` on (NoStop: plays on).
    static constexpr int64_t NoStop = INT64_MAX;
    void SetStopTime(int64_t stopUs) { m_stopUs.store(stopUs, std::memory_order_release); }
    bool Playing() const { return m_playing.load(std::memory_order_acquire); }
    uint32_t Cursor() const { return CursorOf(m_state.load(std::memory_order_acquire)); }
    // Moves the cursor and forgets what was written: nothing lies ahead of it.
    void SetCursor(uint32_t offset);
    // Volume and pan in hundredths of a decibel, as DirectSound applies them.
    void SetGains(int32_t volume, int32_t pan);
    float GainLeft() const { return m_gainLeft.load(std::memory_order_relaxed); }
    float GainRight() const { return m_gainRight.load(std::memory_order_relaxed); }

    // Sound thread: adds `frames` (≤ MaxBlock) frames of this ring's audio, converted
    // and with its gains, to the interleaved stereo mix, and moves the cursor on. The
    // block's first frame is heard at `heardUs` (the output's clock) and is the card's
    // frame `firstFrame` (counted from the card's opening): a ring whose start time
    // falls later in the block begins there, one whose start lies beyond it adds
    // nothing; one whose stop time falls in the block ends there. Returns the frames from
    // the block's start through the last one it added to (0: it added nothing).
    uint32_t MixInto(float* mix, uint32_t frames, int64_t heardUs, uint64_t firstFrame);

    // While no MixInto() runs: adds to `mix` (the card's kept mix, interleaved stereo,
    // the card's frame f at f % KeptFrames) this ring's kept audio for the card's frames
    // [from, to), times `left` and `right`. Frames the ring did not play, or no longer
    // keeps, are left as they are.
    void AddKept(float* mix, uint64_t from, uint64_t to, float left, float right) const;
    // The card's frame after the last one the ring keeps (0: it never played).
    uint64_t KeptUntil() const { return m_keptTo; }
    // While no MixInto() runs: the ring's audio from the card's frame `from` on was taken
    // out of the mix; it is no longer kept.
    void ForgetKeptFrom(uint64_t from) { m_keptTo = std::max(m_keptFrom, std::min(m_keptTo, from)); }

private:
    TSoundRing() = default;
    // Copies `count` interleaved stereo frames into kept memory of KeptFrames frames,
    // the card's frame f at f % KeptFrames, the first being the card's frame `first`.
    static void Keep(float* kept, uint64_t first, const float* frames, uint32_t count);
    // Converts up to `frames` frames from the cursor, as far as `available` bytes go, and
    // silence for the rest.
    void Pull(uint32_t& cursor, uint32_t& available, float* dst, uint32_t frames) const;

    // The shared state in one word: bits 0..27 the cursor, 28..55 the bytes written ahead
    // of it, 56..63 how often the main thread set the cursor, so that the sound thread
    // never overwrites a cursor set while it played on.
    static constexpr uint64_t Mask28 = (uint64_t(1) << 28) - 1;
    static uint32_t CursorOf(uint64_t state) { return uint32_t(state & Mask28); }
    static uint32_t AvailableOf(uint64_t state) { return uint32_t(state >> 28 & Mask28); }
    static uint32_t MovesOf(uint64_t state) { return uint32_t(state >> 56); }
    static uint64_t State(uint32_t cursor, uint32_t available, uint32_t moves)
    {
        return uint64_t(moves & 0xFF) << 56 | uint64_t(available) << 28 | cursor;
    }

    TWaveFormat m_format;
    uint32_t m_size = 0;
    std::unique_ptr<uint8_t[]> m_data;
    bool m_direct = true; // the buffer already runs at the card's rate
    TSoundResampler m_resampler;
    std::vector<float> m_scratch;
    // The ring's audio before gains for the card's frames [m_keptFrom, m_keptTo), the
    // last stretch it played without a break; written by MixInto().
    std::unique_ptr<float[]> m_kept;
    uint64_t m_keptFrom = 0;
    uint64_t m_keptTo = 0;

    std::atomic<uint64_t> m_state{0};
    std::atomic<uint64_t> m_played{0};
    std::atomic<bool> m_playing{false};
    std::atomic<int64_t> m_startUs{0};
    std::atomic<int64_t> m_stopUs{NoStop};
    std::atomic<float> m_gainLeft{1.0f};
    std::atomic<float> m_gainRight{1.0f};
    uint32_t m_cursorMovesSeen = 0; // sound thread only
};

// DirectSound's attenuation in hundredths of a decibel as a gain; −10000 is silence.
float AttenuationGain(int32_t hundredthsDb);
