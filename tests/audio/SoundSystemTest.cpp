#include "sound/NullSoundOutput.h"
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
    EXPECT_EQ(TcbDSMixer::DeviceNames(), QStringList{"默认输出"});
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

// The silent back end runs for months in a console without a sound server: what it
// records of the cards opened must not grow with every file started.
TEST(SoundSystem, TheSilentBackEndKeepsABoundedRecordOfOpenedCards)
{
    TNullSoundOutput output({"default", "card1", "card2"}, TNullSoundOutput::Manual);
    for (int i = 0; i < 10000; ++i) {
        std::shared_ptr<TSoundDevice> device;
        ASSERT_EQ(output.Open(1 + i % 2, device), ESoundResult::Ok);
    }
    const QList<int> opened = output.OpenedCards();
    EXPECT_LE(opened.size(), 1000);
    ASSERT_GE(opened.size(), 2);
    EXPECT_EQ(opened.mid(opened.size() - 2), (QList<int>{1, 2})); // the latest, in order
    EXPECT_EQ(output.OpenDeviceCount(), 0);
}
