#include "sound/SoundSystem.h"
#include "TestSupport.h"
#include "cbDSMixerChannel.h"

#include <QTest>
#include <gtest/gtest.h>

// With no sound server the console still gets a card, silent but playing in real time.
TEST(SoundSystem, WithoutAServerFallsBackToOneSilentCardInRealTime)
{
    const QByteArray oldServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/kelmarvoxen-test");
    SetSoundOutput(nullptr);
    const std::shared_ptr<TSoundOutput> output = SoundOutput();
    EXPECT_TRUE(output->Silent());
    EXPECT_EQ(TcbDSMixer::DeviceNames(), QStringList{NoSoundCardName});
    {
        TcbDSMixer mixer;
        auto* channel = new TcbDSMixerChannel(&mixer);
        channel->Open(kvtest::fixture("audio/u8_mono_11k_3s.wav"));
        channel->Play();
        QTest::qWait(900);
        EXPECT_NEAR(channel->Position(), 900, 150);
    }
    SetSoundOutput(nullptr);
    qputenv("PULSE_SERVER", oldServer);
    if (oldServer.isEmpty())
        qunsetenv("PULSE_SERVER");
}
