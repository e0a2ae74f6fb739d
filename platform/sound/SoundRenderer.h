#pragma once
// The mix of one opened card: the rings playing on it, summed into the card's
// 44100 Hz 16-bit stereo output.
//
// A note on threads: Attach() and Detach() run on the main thread; Render() runs on the
// card's sound thread (the PulseAudio write callback, or the null back end's clock).
// Render() takes no lock, allocates nothing and never waits. Detach() and WaitForPass()
// wait until a Render() that may still hold a ring has finished, so that the ring can be
// freed or written again.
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

    // Waits until a pass that is under way now has ended; false when it did not end in
    // time (the sound thread is stuck).
    bool WaitForPass() const;

    // Whether any attached ring is playing; main thread.
    bool AnyPlaying() const;

    // Writes `frames` interleaved stereo frames, the first of which is heard at
    // `heardUs` (the output's clock). Returns the frames from the first through the last
    // one that a ring played into (0: silence only).
    uint32_t Render(int16_t* out, uint32_t frames, int64_t heardUs);

private:
    std::array<std::atomic<TSoundRing*>, MaxRings> m_rings{};
    // Odd while a pass runs: each pass adds one at its start and one at its end.
    std::atomic<uint32_t> m_passes{0};
    std::array<float, 2 * TSoundRing::MaxBlock> m_mix{};
};
