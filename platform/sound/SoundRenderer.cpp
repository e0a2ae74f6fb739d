#include "SoundRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// The card's 16-bit samples of a float mix, rounded to the nearest and clipped. Four at
// a time where the processor has SSE2 (every x86-64 does): a block of 100 ms takes about
// 1 µs instead of 25 through lrint one sample at a time, on every top-up of every card.
void ToPcm(const float* mix, int16_t* out, size_t samples)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(32768.0f);
    const __m128 low = _mm_set1_ps(-32768.0f);
    const __m128 high = _mm_set1_ps(32767.0f);
    const auto four = [&](const float* at) {
        return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(at), scale), low), high));
    };
    for (; i + 8 <= samples; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packs_epi32(four(mix + i), four(mix + i + 4)));
#endif
    for (; i < samples; ++i) {
        const float sample = std::clamp(mix[i] * 32768.0f, -32768.0f, 32767.0f);
        out[i] = int16_t(std::lrint(sample));
    }
}
} // namespace

bool TSoundRenderer::Attach(TSoundRing* ring)
{
    for (auto& slot : m_rings) {
        if (slot.load() == nullptr) {
            slot.store(ring);
            return true;
        }
    }
    return false;
}

bool TSoundRenderer::Detach(TSoundRing* ring)
{
    for (auto& slot : m_rings) {
        if (slot.load() == ring)
            slot.store(nullptr);
    }
    // Sequentially consistent with Render(): either its pass loads the empty slot, or
    // this sees the pass in progress and waits for its end.
    return WaitForPass();
}

bool TSoundRenderer::WaitForPass() const
{
    const uint32_t seen = m_passes.load();
    if (seen % 2 == 0)
        return true;
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + seconds(2);
    while (m_passes.load() == seen) {
        if (steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(microseconds(200));
    }
    return true;
}

bool TSoundRenderer::AnyPlaying() const
{
    for (const auto& slot : m_rings) {
        if (const TSoundRing* ring = slot.load(); ring && ring->Playing())
            return true;
    }
    return false;
}

uint32_t TSoundRenderer::Render(int16_t* out, uint32_t frames, int64_t heardUs)
{
    m_passes.fetch_add(1);
    uint64_t done = 0;
    uint64_t played = 0;
    while (frames > 0) {
        // Mixed where it is kept, in blocks a ring takes, split where the kept memory
        // wraps (no block of a ring's then wraps in the ring's kept memory either).
        const uint32_t at = uint32_t((m_frame + done) % TSoundRing::KeptFrames);
        const uint32_t block =
            std::min({frames, TSoundRing::MaxBlock, TSoundRing::KeptFrames - at});
        float* mix = &m_kept[size_t(at) * 2];
        std::fill(mix, mix + size_t(block) * 2, 0.0f);
        for (auto& slot : m_rings) {
            if (TSoundRing* ring = slot.load()) {
                const uint32_t through =
                    ring->MixInto(mix, block, heardUs + int64_t(done * 1000000 / SoundOutputRate),
                                  m_frame + done);
                if (through > 0)
                    played = std::max(played, done + through);
            }
        }
        ToPcm(mix, out, size_t(block) * 2);
        out += size_t(block) * 2;
        frames -= block;
        done += block;
    }
    m_frame += done;
    m_passes.fetch_add(1);
    return uint32_t(played);
}

uint32_t TSoundRenderer::Regain(TSoundRing* ring, int32_t volume, int32_t pan, uint64_t from,
                                std::vector<int16_t>& out)
{
    const float oldLeft = ring->GainLeft();
    const float oldRight = ring->GainRight();
    ring->SetGains(volume, pan);
    const float left = ring->GainLeft() - oldLeft;
    const float right = ring->GainRight() - oldRight;
    if (left == 0.0f && right == 0.0f)
        return 0;
    // All that is kept follows the new gains, also what will not be written over now, so
    // that the kept mix stays the sum of the rings' kept audio at their gains.
    ring->AddKept(m_kept.get(), 0, m_frame, left, right);
    return Changes(ring, from) ? KeptOutput(from, out) : 0;
}

uint32_t TSoundRenderer::Withdraw(TSoundRing* ring, uint64_t from, std::vector<int16_t>& out)
{
    if (!Changes(ring, from))
        return 0;
    ring->AddKept(m_kept.get(), from, m_frame, -ring->GainLeft(), -ring->GainRight());
    ring->ForgetKeptFrom(from);
    return KeptOutput(from, out);
}

uint32_t TSoundRenderer::Join(TSoundRing* ring, uint64_t from, int64_t fromUs,
                              std::vector<int16_t>& out)
{
    if (from >= m_frame || m_frame - from > TSoundRing::KeptFrames)
        return 0;
    bool added = false;
    for (uint64_t frame = from; frame < m_frame;) {
        // In blocks a ring takes, split where the kept memory wraps.
        const uint32_t at = uint32_t(frame % TSoundRing::KeptFrames);
        const uint32_t block = uint32_t(std::min<uint64_t>(
            {TSoundRing::MaxBlock, m_frame - frame, TSoundRing::KeptFrames - at}));
        const int64_t heardUs = fromUs + int64_t((frame - from) * 1000000 / SoundOutputRate);
        added = ring->MixInto(&m_kept[size_t(at) * 2], block, heardUs, frame) > 0 || added;
        frame += block;
    }
    return added ? KeptOutput(from, out) : 0;
}

uint64_t TSoundRenderer::StoppedUntil() const
{
    uint64_t until = 0;
    for (const auto& slot : m_rings) {
        if (const TSoundRing* ring = slot.load(); ring && !ring->Playing())
            until = std::max(until, ring->KeptUntil());
    }
    return until;
}

uint32_t TSoundRenderer::KeptOutput(uint64_t from, std::vector<int16_t>& out) const
{
    const uint32_t frames = uint32_t(m_frame - from);
    out.resize(size_t(frames) * 2);
    for (uint32_t done = 0; done < frames;) {
        // The kept frames up to the end of the kept memory, then from its start.
        const size_t at = size_t((from + done) % TSoundRing::KeptFrames);
        const uint32_t run = uint32_t(std::min<uint64_t>(frames - done, TSoundRing::KeptFrames - at));
        ToPcm(&m_kept[at * 2], &out[size_t(done) * 2], size_t(run) * 2);
        done += run;
    }
    return frames;
}
