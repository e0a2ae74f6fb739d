#pragma once
// A test fixture that plays through the silent back end on its manual clock: two cards,
// one mixer, and a way to let time pass in steps of the refill interval.
#include "TestSupport.h"
#include "cbDSMixerChannel.h"
#include "sound/NullSoundOutput.h"
#include "sound/SoundSystem.h"

#include <gtest/gtest.h>
#include <memory>

class ManualSound : public ::testing::Test
{
protected:
    static constexpr uint32_t FramesPerMs = 441; // ×100: 44100 frames a second

    void SetUp() override
    {
        Output = std::make_shared<TNullSoundOutput>(QStringList{"Card A", "Card B"},
                                                    TNullSoundOutput::Manual);
        SetSoundOutput(Output);
        Mixer = std::make_unique<TcbDSMixer>();
        Channel = new TcbDSMixerChannel(Mixer.get());
    }

    void TearDown() override
    {
        Mixer.reset(); // frees its channels
        SetSoundOutput(nullptr);
    }

    static QString Fixture(const char* name)
    {
        return kvtest::fixture(QStringLiteral("audio/") + name);
    }

    // The card plays `ms` milliseconds; no timer event runs.
    void Advance(uint32_t ms) { Output->Advance(ms * FramesPerMs / 10); }
    // Plays `intervals` refill intervals, each followed by the channel's timer event.
    void Run(int intervals, TcbDSMixerChannel* channel = nullptr)
    {
        for (int i = 0; i < intervals; ++i) {
            Advance(TcbDSMixerChannel::TimerInterval);
            (channel ? channel : Channel)->Tick();
        }
    }

    std::shared_ptr<TNullSoundOutput> Output;
    std::unique_ptr<TcbDSMixer> Mixer;
    TcbDSMixerChannel* Channel = nullptr;
};
