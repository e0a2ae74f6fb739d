#include "SoundRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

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
        const uint32_t block = std::min(frames, TSoundRing::MaxBlock);
        float* mix = m_mix.data();
        std::fill(mix, mix + size_t(block) * 2, 0.0f);
        for (auto& slot : m_rings) {
            if (TSoundRing* ring = slot.load()) {
                const uint32_t through = ring->MixInto(
                    mix, block, heardUs + int64_t(done * 1000000 / SoundOutputRate));
                if (through > 0)
                    played = std::max(played, done + through);
            }
        }
        for (uint32_t i = 0; i < block * 2; ++i) {
            const float sample = std::clamp(mix[i] * 32768.0f, -32768.0f, 32767.0f);
            out[i] = int16_t(std::lrint(sample));
        }
        out += size_t(block) * 2;
        frames -= block;
        done += block;
    }
    m_passes.fetch_add(1);
    return uint32_t(played);
}
