#include "AudioAnalysis.h"
#include "MonitorRecorder.h"
#include "SoundFiles.h"
#include "TestSupport.h"
#include "cbDSMixerChannel.h"
#include "sound/PulseSoundOutput.h"
#include "sound/SoundSystem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using kvtest::SplitStereo;

namespace
{

const QString Tone = kvtest::fixture("audio/tone440_s16_mono_22k.wav"); // 2 s, half scale

// The frames of a recording from shortly after the sound begins, `ms` long; empty when
// nothing was heard.
QByteArray SteadyPart(const QByteArray& recording, int ms)
{
    const auto stereo = SplitStereo(recording);
    const int window = 441;
    for (size_t start = 0; start + window <= stereo.Left.size(); start += window) {
        const std::vector<int16_t> left(stereo.Left.begin() + long(start),
                                        stereo.Left.begin() + long(start + window));
        const std::vector<int16_t> right(stereo.Right.begin() + long(start),
                                         stereo.Right.begin() + long(start + window));
        if (std::max(kvtest::Peak(left), kvtest::Peak(right)) > 1000)
            return recording.mid(int(start + 4410) * 4, ms * 441 / 10 * 4);
    }
    return {};
}

class PulseSound : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Output = TPulseSoundOutput::Connect();
        if (!Output) {
            if (qEnvironmentVariable("KV_SOUND_SERVER") == "1")
                FAIL() << "KV_SOUND_SERVER=1 but no PulseAudio server answers";
            GTEST_SKIP() << "no sound server (run through ./test)";
        }
        SetSoundOutput(Output);
    }
    void TearDown() override { SetSoundOutput(nullptr); }

    int CardIndex(const QString& description) const
    {
        return int(Output->CardNames().indexOf(description));
    }

    // Plays the tone on a card for `ms` and returns what each sink's monitor heard.
    void PlayTone(int card, int volume, int pan, int ms, QByteArray& card1, QByteArray& card2)
    {
        kvtest::MonitorRecorder recorder1("card1"), recorder2("card2");
        ASSERT_TRUE(recorder1.started() && recorder2.started());
        QTest::qWait(300);
        TcbDSMixer mixer;
        mixer.SelectDevice(card);
        TcbDSMixerChannel* channel = new TcbDSMixerChannel(&mixer);
        channel->Open(Tone);
        channel->SetVolume(volume);
        channel->SetPan(pan);
        channel->Play();
        QTest::qWait(ms);
        EXPECT_EQ(channel->State(), TChannelState::Playing);
        channel->Stop();
        QTest::qWait(100);
        card1 = recorder1.stop();
        card2 = recorder2.stop();
    }

    std::shared_ptr<TPulseSoundOutput> Output;
};

} // namespace

TEST_F(PulseSound, CardsAreTheDefaultOutputThenEverySink)
{
    EXPECT_EQ(Output->CardNames().value(0), "the default output");
    EXPECT_EQ(Output->CardIds().value(0), QString());
    ASSERT_GE(CardIndex("Card1"), 1);
    EXPECT_EQ(CardIndex("Card2"), CardIndex("Card1") + 1);
    EXPECT_EQ(Output->CardIds().value(CardIndex("Card2")), "card2");
    EXPECT_EQ(TcbDSMixer::DeviceNames(), Output->CardNames());
}

TEST_F(PulseSound, ToneComesOutOfTheSelectedCardOnly)
{
    QByteArray card1, card2;
    PlayTone(CardIndex("Card2"), 0, 0, 1700, card1, card2);
    EXPECT_EQ(kvtest::Peak(SplitStereo(card1).Left), 0);
    const auto heard = SplitStereo(SteadyPart(card2, 600));
    ASSERT_EQ(heard.Left.size(), 600u * 441 / 10);
    EXPECT_NEAR(kvtest::ToneFrequency(heard.Left), 440, 440 * 0.02);
    EXPECT_NEAR(kvtest::ToneFrequency(heard.Right), 440, 440 * 0.02);
    EXPECT_NEAR(kvtest::Peak(heard.Left), 16384, 16384 * 0.05);
}

TEST_F(PulseSound, VolumeAndPanInHundredthsOfADecibel)
{
    const int card = CardIndex("Card2");
    QByteArray unused, full, lowered, left;
    PlayTone(card, 0, 0, 1400, unused, full);
    PlayTone(card, -600, 0, 1400, unused, lowered);
    PlayTone(card, 0, -10000, 1400, unused, left);

    const auto fullPart = SplitStereo(SteadyPart(full, 500));
    const auto loweredPart = SplitStereo(SteadyPart(lowered, 500));
    ASSERT_FALSE(fullPart.Left.empty());
    ASSERT_FALSE(loweredPart.Left.empty());
    EXPECT_NEAR(kvtest::Rms(loweredPart.Left) / kvtest::Rms(fullPart.Left), 0.5, 0.025);

    const auto leftPart = SplitStereo(SteadyPart(left, 500));
    ASSERT_FALSE(leftPart.Left.empty());
    EXPECT_NEAR(kvtest::Rms(leftPart.Left), kvtest::Rms(fullPart.Left),
                kvtest::Rms(fullPart.Left) * 0.05);
    EXPECT_EQ(kvtest::Peak(SplitStereo(left).Right), 0);
}

// A server of its own, so that stopping it leaves the shared one to the other tests.
TEST_F(PulseSound, AServerThatStopsLeavesTheChannelStoppedAndLost)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("run"));
    QFile::setPermissions(dir.filePath("run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(dir.filePath("home"));
    const QString socket = dir.filePath("native");
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
    environment.insert("HOME", dir.filePath("home"));
    environment.remove("PULSE_SERVER");
    server.setProcessEnvironment(environment);
    server.start("pulseaudio", {"--daemonize=no", "--exit-idle-time=-1", "--system=false", "-n",
                                "--use-pid-file=no", "--load=module-null-sink sink_name=lone",
                                "--load=module-native-protocol-unix socket=" + socket});
    ASSERT_TRUE(server.waitForStarted(5000));
    std::shared_ptr<TPulseSoundOutput> lone;
    QElapsedTimer waited;
    waited.start();
    while (!(lone = TPulseSoundOutput::Connect("unix:" + socket, 500)) && waited.elapsed() < 10000)
        QTest::qWait(100);
    ASSERT_TRUE(lone) << server.readAllStandardError().toStdString();
    SetSoundOutput(lone);

    {
        TcbDSMixer mixer;
        mixer.SelectDevice(1);
        TcbDSMixerChannel* channel = new TcbDSMixerChannel(&mixer);
        int ends = 0, losses = 0;
        channel->OnEnd = [&](TcbDSMixerChannel*) { ++ends; };
        channel->OnBufferLost = [&](TcbDSMixerChannel*) { ++losses; };
        channel->Open(Tone);
        channel->Play();
        QTest::qWait(500);
        ASSERT_EQ(channel->State(), TChannelState::Playing);

        server.kill();
        server.waitForFinished(5000);
        waited.restart();
        while (channel->State() == TChannelState::Playing && waited.elapsed() < 3000)
            QTest::qWait(50);
        EXPECT_EQ(channel->State(), TChannelState::Stopped);
        EXPECT_EQ(losses, 1);
        EXPECT_EQ(ends, 0);
        EXPECT_EQ(channel->Position(), 0);

        // Playing again tries the card afresh and reports that there is none.
        try {
            channel->Play();
            ADD_FAILURE() << "played without a server";
        } catch (const EDirectXError& e) {
            EXPECT_EQ(e.ErrorCode(), 0x88780078u);
        }
        mixer.Reset();
    }
    EXPECT_LT(waited.elapsed(), 5000);
}

// The refill does not wait for the main thread: blocked for 6 s in the middle of a 10 s
// file, the card still plays the file through, without a gap and without playing a part
// of it twice (its level rises steadily, so a repeat shows as a fall).
TEST_F(PulseSound, ABlockedMainThreadNeitherStopsNorRepeatsTheSound)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("rising.wav");
    const int rate = 44100;
    ASSERT_TRUE(kvtest::writeWave(path, {44100, 1, 16}, 10000, [&](quint32 frame, int) {
        const double level = 3000 + 20000.0 * frame / (10.0 * rate);
        return int(std::lround(level * std::sin(2 * M_PI * 440 * frame / rate)));
    }));
    kvtest::MonitorRecorder recorder("card2", 2, dir.filePath("heard.raw"));
    ASSERT_TRUE(recorder.started());
    QTest::qWait(300);
    TcbDSMixer mixer;
    mixer.SelectDevice(CardIndex("Card2"));
    auto* channel = new TcbDSMixerChannel(&mixer);
    bool ended = false;
    channel->OnEnd = [&](TcbDSMixerChannel*) { ended = true; };
    channel->Open(path);
    channel->Play();
    QTest::qWait(2000);
    std::this_thread::sleep_for(std::chrono::seconds(6)); // nothing runs on this thread
    QElapsedTimer waited;
    waited.start();
    while (!ended && waited.elapsed() < 6000)
        QTest::qWait(50);
    EXPECT_TRUE(ended);
    QTest::qWait(300);
    const auto heard = SplitStereo(recorder.stop());

    // 100 ms windows from the first sound to the last.
    const size_t window = 4410;
    std::vector<int> peaks;
    for (size_t at = 0; at + window <= heard.Left.size(); at += window)
        peaks.push_back(kvtest::Peak({heard.Left.begin() + long(at), heard.Left.begin() + long(at + window)}));
    const auto first = std::find_if(peaks.begin(), peaks.end(), [](int p) { return p > 1000; });
    const auto last = std::find_if(peaks.rbegin(), peaks.rend(), [](int p) { return p > 1000; });
    ASSERT_NE(first, peaks.end()) << "nothing heard in " << heard.Left.size() << " frames";
    const std::vector<int> sound(first, last.base());
    EXPECT_NEAR(double(sound.size()), 100, 2); // 10 s
    for (size_t i = 1; i + 1 < sound.size(); ++i) {
        ASSERT_GT(sound[i], 2500) << "a gap at " << i * 100 << " ms";
        ASSERT_GE(sound[i], sound[i - 1] - 300) << "a repeat at " << i * 100 << " ms";
    }
}
