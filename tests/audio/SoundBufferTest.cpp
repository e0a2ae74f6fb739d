#include "AudioAnalysis.h"
#include "sound/NullSoundOutput.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundDevice.h"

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
