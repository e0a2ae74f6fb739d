#include "sound/SoundSystem.h"
#include "TestSupport.h"
#include "cbDSMixerChannel.h"

#include <QTest>
#include <gtest/gtest.h>

// With no sound server the console still gets a card, the default output, and a channel
// told to play waits for the server instead of failing.
TEST(SoundSystem, WithoutAServerOffersTheDefaultOutputAndPlayWaits)
{
    const QByteArray oldServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/kelmarvoxen-test");
    SetSoundOutput(nullptr);
    const std::shared_ptr<TSoundOutput> output = SoundOutput();
    EXPECT_FALSE(output->Available());
    EXPECT_EQ(TcbDSMixer::DeviceNames(), QStringList{"the default output"});
    {
        TcbDSMixer mixer;
        auto* channel = new TcbDSMixerChannel(&mixer);
        channel->Open(kvtest::fixture("audio/u8_mono_11k_3s.wav"));
        EXPECT_NO_THROW(channel->Play());
        EXPECT_EQ(channel->State(), TChannelState::Playing);
        EXPECT_TRUE(channel->WaitingForCard());
        EXPECT_TRUE(mixer.CardMissing());
        QTest::qWait(500);
        EXPECT_EQ(channel->Position(), 0);
        channel->Stop();
        EXPECT_EQ(channel->State(), TChannelState::Stopped);
        EXPECT_FALSE(channel->WaitingForCard());
    }
    SetSoundOutput(nullptr);
    qputenv("PULSE_SERVER", oldServer);
    if (oldServer.isEmpty())
        qunsetenv("PULSE_SERVER");
}
