#pragma once
// The mix of one opened card: the rings playing on it, summed into the card's
// 44100 Hz 16-bit stereo output.
//
// A note on threads: Attach() and Detach() run on the main thread; Render() runs on the
// card's sound thread (the PulseAudio write callback, or the null back end's clock).
// Render() takes no lock, allocates nothing and never waits. Detach() waits until a
// Render() that may still hold the ring has finished, so that the ring can be freed.
#include "SoundRing.h"

#include <array>
#include <atomic>
#include <cstdint>

class TSoundRenderer
{
public:
    static constexpr int MaxRings = 64;

    // False when every place is taken.
    bool Attach(TSoundRing* ring);
    // False when the sound thread did not come out of its pass in time; the ring must
    // then be left alive.
    bool Detach(TSoundRing* ring);

    // Whether any attached ring is playing; main thread.
    bool AnyPlaying() const;

    // Writes `frames` interleaved stereo frames.
    void Render(int16_t* out, uint32_t frames);

private:
    std::array<std::atomic<TSoundRing*>, MaxRings> m_rings{};
    std::atomic<bool> m_inPass{false};
    std::array<float, 2 * TSoundRing::MaxBlock> m_mix{};
};
