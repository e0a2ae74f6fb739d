// The console started before its sound server (the desktop's server comes up after the
// console at log-in): the cards that the server brings are listed once it answers, and
// every player sounds on the card of its setting.
#include "AudioAnalysis.h"
#include "CommUtils.h"
#include "ConsoleApp.h"
#include "ConsoleCore.h"
#include "LoneSoundServer.h"
#include "MonitorRecorder.h"
#include "Playback.h"
#include "SoundFiles.h"
#include "TestSupport.h"
#include "cbDSMixerChannel.h"
#include "sound/PulseSoundOutput.h"
#include "sound/SoundSystem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

TEST(LateSoundServer, APlayerSetToTheSecondCardPlaysThereOnceTheServerComes)
{
    if (!TPulseSoundOutput::Connect()) {
        if (qEnvironmentVariable("KV_SOUND_SERVER") == "1")
            FAIL() << "KV_SOUND_SERVER=1 but no PulseAudio server answers";
        GTEST_SKIP() << "no sound server (run through ./test)";
    }
    kvtest::LoneSoundServer server({"late1", "late2"});
    kvtest::EnvOverride address("PULSE_SERVER", server.Address().toUtf8());
    kvtest::TempConfigHome config;
    QTemporaryDir programDir;
    kvtest::MessageRecorder operatorAnswers;
    SetProgramDir(programDir.path());
    QDir().mkpath(programDir.path() + "/data");
    SetSoundOutput(nullptr); // chosen as the console does, with no server there
    auto app = std::make_unique<TConsoleApp>();
    app->Settings.Players[0].Device = 1;
    app->Settings.Players[1].Device = 2;
    const QString tone = programDir.path() + "/tone.wav";
    ASSERT_TRUE(kvtest::writeTone(tone, {}, 440, 16384, 20000));
    {
        TConsoleCore core(*app);
        core.Start();
        EXPECT_EQ(app->Cards.Names.size(), 1);
        core.Playback().StartFile(1, tone);
        EXPECT_TRUE(core.Channel(1)->WaitingForCard());
        core.CheckSound();
        EXPECT_EQ(core.Player(1).SoundWarning, "声音服务器未响应,等待中");

        ASSERT_TRUE(server.Start());
        // Recording from before the console can see the server: a start on the wrong
        // card is heard too.
        kvtest::MonitorRecorder late1("late1", 2, {}, server.Address());
        kvtest::MonitorRecorder late2("late2", 2, {}, server.Address());
        ASSERT_TRUE(late1.recording() && late2.recording());
        QElapsedTimer waited;
        waited.start();
        while ((core.Channel(1)->WaitingForCard() || core.Channel(1)->Position() < 800) &&
               waited.elapsed() < 10000)
            QTest::qWait(100);
        EXPECT_FALSE(core.Channel(1)->WaitingForCard());
        QTest::qWait(600);
        const auto heard1 = kvtest::SplitStereo(late1.stop());
        const auto heard2 = kvtest::SplitStereo(late2.stop());
        EXPECT_EQ(app->Cards.Names, QStringList({"[一]默认输出", "[二]late1", "[三]late2"}));
        EXPECT_EQ(core.Player(1).Mixer->DeviceIndex(), 2);
        EXPECT_EQ(core.Player(1).SoundWarning, "");
        EXPECT_EQ(kvtest::Peak(heard1.Left), 0);
        const size_t tail = std::min<size_t>(heard2.Left.size(), 44100 / 2);
        const std::vector<int16_t> last(heard2.Left.end() - long(tail), heard2.Left.end());
        EXPECT_NEAR(kvtest::ToneFrequency(last), 440, 440 * 0.02);
        core.Stop();
    }
    app.reset();
    SetSoundOutput(nullptr);
    SetProgramDir(QString());
}
