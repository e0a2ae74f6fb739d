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
#include <memory>
#include <vector>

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

    // The card's frames rendered so far, counted from the opening; while no Render()
    // runs.
    uint64_t FramesRendered() const { return m_frame; }
    // While no Render() runs: sets a ring's gains, applies the change to the kept mix,
    // and puts the card's frames from `from` on, as the card's output, into `out`.
    // Returns their count; 0 (nothing to write over) when the gains did not change, none
    // of the ring's kept audio lies in those frames, or `from` lies beyond what was
    // rendered or before what is kept.
    uint32_t Regain(TSoundRing* ring, int32_t volume, int32_t pan, uint64_t from,
                    std::vector<int16_t>& out);
    // While no Render() runs: takes a ring that no longer plays (or falls silent at
    // `from`) out of the mix kept of the card's frames from `from` on, and puts those frames into `out` as Regain()
    // does; 0 when none of the ring's audio lies in them.
    uint32_t Withdraw(TSoundRing* ring, uint64_t from, std::vector<int16_t>& out);

    // While no Render() runs: mixes a ring set playing into the kept mix of the card's
    // frames from `from` on, the first of which is heard at `fromUs`, as Render() would
    // have, and puts those frames into `out` as Regain() does; 0 when the ring added
    // nothing to them or they are not all kept.
    uint32_t Join(TSoundRing* ring, uint64_t from, int64_t fromUs, std::vector<int16_t>& out);
    // While no Render() runs: the card's frame after the last one that a ring no longer
    // playing played into (0: none did).
    uint64_t StoppedUntil() const;

private:
    // The kept mix of the card's frames from `from` on (kept: see Changes()) as the
    // card's output; returns their count.
    uint32_t KeptOutput(uint64_t from, std::vector<int16_t>& out) const;
    // Whether the mix of the card's frames from `from` on is kept and holds some of the
    // ring's audio: else nothing of it can be, or needs to be, written over.
    bool Changes(const TSoundRing* ring, uint64_t from) const
    {
        return from < m_frame && m_frame - from <= TSoundRing::KeptFrames &&
               ring->KeptUntil() > from;
    }

    std::array<std::atomic<TSoundRing*>, MaxRings> m_rings{};
    // Odd while a pass runs: each pass adds one at its start and one at its end.
    std::atomic<uint32_t> m_passes{0};
    // The unclamped mix of the last KeptFrames frames, the card's frame f at
    // f % KeptFrames; left untouched until rendered.
    std::unique_ptr<float[]> m_kept{new float[size_t(TSoundRing::KeptFrames) * 2]};
    uint64_t m_frame = 0;
};
