#include "AudioAnalysis.h"
#include "sound/NullSoundOutput.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundDevice.h"
#include "sound/SoundRing.h"

#include <cstring>
#include <gtest/gtest.h>

// A buffer plays what was written ahead of its cursor and nothing more: past the last
// byte written it plays silence and its cursor waits, and what it played is never
// played again, however late the writer comes.
TEST(SoundBuffer, PlaysSilenceAndWaitsPastTheLastByteWritten)
{
    TNullSoundOutput output({"Card"}, TNullSoundOutput::Manual);
    std::shared_ptr<TSoundDevice> card;
    ASSERT_EQ(output.Open(0, card), ESoundResult::Ok);
    std::unique_ptr<TSoundBuffer> buffer;
    const TWaveFormat format = TWaveFormat::Pcm(44100, 2, 16);
    ASSERT_EQ(card->CreateBuffer(format, 44100 * 4, buffer), ESoundResult::Ok); // 1 s
    const auto write = [&](uint32_t offset, uint32_t frames, int16_t value) {
        TSoundBuffer::TLock lock;
        ASSERT_EQ(buffer->Lock(offset, frames * 4, lock), ESoundResult::Ok);
        std::vector<int16_t> samples(size_t(frames) * 2, value);
        std::memcpy(lock.Data1, samples.data(), lock.Length1);
        if (lock.Length2 > 0)
            std::memcpy(lock.Data2,
                        reinterpret_cast<const uint8_t*>(samples.data()) + lock.Length1,
                        lock.Length2);
        buffer->Unlock(lock);
    };
    write(0, 4410, 1000); // 100 ms
    ASSERT_EQ(buffer->Available(), 4410u * 4);
    output.SetCapture(true);
    ASSERT_EQ(buffer->Play(), ESoundResult::Ok);
    output.Advance(44100); // a whole lap of the ring
    uint32_t cursor = 0;
    buffer->GetCurrentPosition(cursor);
    EXPECT_EQ(cursor, 4410u * 4);
    EXPECT_EQ(buffer->Available(), 0u);
    EXPECT_EQ(buffer->Played(), 4410u * 4);
    const auto played = kvtest::SplitStereo(output.Captured(0));
    EXPECT_EQ(kvtest::Peak({played.Left.begin(), played.Left.begin() + 4410}), 1000);
    EXPECT_EQ(kvtest::Peak({played.Left.begin() + 4410, played.Left.end()}), 0);

    // Written again, across the end of the ring: it plays on from where it waited.
    output.ClearCapture();
    write(4410 * 4, 44100 - 4410 + 2205, -2000);
    output.Advance(44100);
    const auto more = kvtest::SplitStereo(output.Captured(0));
    EXPECT_EQ(kvtest::Peak({more.Left.begin(), more.Left.begin() + 44100 - 2205}), 2000);
    EXPECT_EQ(kvtest::Peak({more.Left.end() - 2205, more.Left.end()}), 0);
    EXPECT_EQ(buffer->Played(), 44100u * 4 + 2205 * 4);

    // Setting the cursor forgets what lay ahead.
    write(2205 * 4, 100, 3000);
    buffer->SetCurrentPosition(0);
    EXPECT_EQ(buffer->Available(), 0u);
}

// A ring's samples reach the mix as they were written, each side with its own gain, in
// every layout a buffer may have: the frames converted several at a time and the odd
// ones after them alike, across the ring's end, and from a mix that already holds sound.
// The ring keeps the same audio before its gains (for a later change of them), also where
// the block crosses the end of its kept memory.
TEST(SoundBuffer, EveryLayoutIsMixedSampleForSampleWithItsGains)
{
    struct Case {
        uint16_t channels, bits;
        uint64_t firstFrame; // the card's frame the block begins at
    };
    constexpr uint64_t AcrossTheEnd = TSoundRing::KeptFrames - 20;
    for (const Case c : {Case{2, 16, 0}, Case{1, 16, AcrossTheEnd}, Case{2, 8, 1000},
                         Case{1, 8, TSoundRing::KeptFrames + AcrossTheEnd}}) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
        const TWaveFormat format = TWaveFormat::Pcm(44100, c.channels, c.bits);
        constexpr uint32_t Frames = 37; // not a whole number of the converter's steps
        ESoundResult result = ESoundResult::Ok;
        const auto ring = TSoundRing::Create(format, 64 * format.BlockAlign, result);
        ASSERT_TRUE(ring) << int(result);
        // Written from the middle of the ring, so that it wraps part way.
        const uint32_t start = 40 * format.BlockAlign;
        ring->SetCursor(start);
        std::vector<float> expected;
        for (uint32_t f = 0; f < Frames; ++f) {
            for (uint16_t side = 0; side < c.channels; ++side) {
                const int value = (int(f) * 1801 + side * 977) % 65536 - 32768; // full range
                uint8_t* at = ring->Data() + (start + f * format.BlockAlign) % ring->Size() +
                              side * (c.bits / 8);
                if (c.bits == 16) {
                    const int16_t sample = int16_t(value);
                    std::memcpy(at, &sample, 2);
                    expected.push_back(float(sample) / 32768.0f);
                } else {
                    *at = uint8_t((value >> 8) + 128);
                    expected.push_back(float(value >> 8) / 128.0f);
                }
            }
            if (c.channels == 1)
                expected.push_back(expected.back());
        }
        ring->Publish(Frames * format.BlockAlign);
        ring->SetGains(-600, 300); // quieter, and the left side quieter still
        ring->SetPlaying(true, 0);
        std::vector<float> mix(size_t(Frames) * 2, 0.25f);
        ASSERT_EQ(ring->MixInto(mix.data(), Frames, 0, c.firstFrame), Frames);
        std::vector<float> kept(size_t(TSoundRing::KeptFrames) * 2, 0.0f);
        ring->AddKept(kept.data(), c.firstFrame, c.firstFrame + Frames, 1.0f, 1.0f);
        for (uint32_t i = 0; i < Frames * 2; ++i) {
            const float gain = i % 2 == 0 ? ring->GainLeft() : ring->GainRight();
            ASSERT_FLOAT_EQ(mix[i], 0.25f + expected[i] * gain) << "sample " << i;
            const size_t keptAt = size_t((c.firstFrame + i / 2) % TSoundRing::KeptFrames) * 2;
            ASSERT_FLOAT_EQ(kept[keptAt + i % 2], expected[i]) << "kept sample " << i;
        }
        EXPECT_EQ(ring->Available(), 0u);
    }
}
