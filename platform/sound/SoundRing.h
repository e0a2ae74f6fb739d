#pragma once
// The memory of one secondary buffer and everything the sound thread needs to play it:
// the looping ring in the buffer's own format, its play cursor, play state, gains and
// the conversion to the card's 44100 Hz stereo.
//
// A note on threads: the main thread creates the ring, writes regions of it that lie
// behind the play cursor (then calls Publish()), and sets the play state, cursor and
// gains. The sound thread calls only MixInto(), which reads the ring ahead of the
// cursor and moves the cursor on. Everything the two share is an atomic; MixInto()
// takes no lock, allocates nothing and never waits.
#include "SoundOutput.h"
#include "SoundResampler.h"

#include <atomic>
#include <memory>
#include <vector>

class TSoundRing
{
public:
    // Largest block of output frames MixInto() is given.
    static constexpr uint32_t MaxBlock = 1024;

    // Checks the format and size and allocates everything; nullptr with the reason in
    // result when the layer cannot play it.
    static std::unique_ptr<TSoundRing> Create(const TWaveFormat& format, uint32_t bytes,
                                              ESoundResult& result);

    const TWaveFormat& Format() const { return m_format; }
    uint32_t Size() const { return m_size; }
    uint8_t* Data() { return m_data.get(); }

    // Main thread.
    void Publish() { m_published.fetch_add(1, std::memory_order_release); }
    void SetPlaying(bool playing) { m_playing.store(playing, std::memory_order_release); }
    bool Playing() const { return m_playing.load(std::memory_order_acquire); }
    uint32_t Cursor() const { return uint32_t(m_cursor.load(std::memory_order_acquire)); }
    void SetCursor(uint32_t offset);
    // Volume and pan in hundredths of a decibel, as DirectSound applies them.
    void SetGains(int32_t volume, int32_t pan);

    // Sound thread: adds `frames` (≤ MaxBlock) frames of this ring's audio, converted
    // and with its gains, to the interleaved stereo mix, and moves the cursor on.
    void MixInto(float* mix, uint32_t frames);

private:
    TSoundRing() = default;
    void Pull(uint32_t& cursor, float* dst, uint32_t frames) const;

    TWaveFormat m_format;
    uint32_t m_size = 0;
    std::unique_ptr<uint8_t[]> m_data;
    bool m_direct = true; // the buffer already runs at the card's rate
    TSoundResampler m_resampler;
    std::vector<float> m_scratch;

    // Low 32 bits: the play cursor (bytes). High 32 bits: how often the main thread set
    // it, so that the sound thread never overwrites a cursor set while it played on.
    std::atomic<uint64_t> m_cursor{0};
    std::atomic<bool> m_playing{false};
    std::atomic<float> m_gainLeft{1.0f};
    std::atomic<float> m_gainRight{1.0f};
    std::atomic<uint32_t> m_published{0};
    uint32_t m_cursorMovesSeen = 0; // sound thread only
};

// DirectSound's attenuation in hundredths of a decibel as a gain; −10000 is silence.
float AttenuationGain(int32_t hundredthsDb);
