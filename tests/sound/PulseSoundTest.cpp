#include "AudioAnalysis.h"
#include "ChildProcess.h"
#include "LoneSoundServer.h"
#include "MonitorRecorder.h"
#include "PlayLog.h"
#include "SoundFiles.h"
#include "TestSupport.h"
#include "cbDSMixerChannel.h"
#include "sound/PulseSoundOutput.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundDevice.h"
#include "sound/SoundSystem.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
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

    // A channel of the mixer that has played a tone (the 2-s one unless told) on card2
    // for a while.
    TcbDSMixerChannel* PlayingTone(TcbDSMixer& mixer, const QString& tone = Tone)
    {
        mixer.SelectDevice(CardIndex("Card2"));
        auto* channel = new TcbDSMixerChannel(&mixer);
        channel->Open(tone);
        channel->Play();
        QTest::qWait(800);
        return channel;
    }

    // A stopped buffer on `card` holding `bytes` of a steady level (16000) on both sides,
    // with `pan`; nullptr, with the failure recorded, when it could not be made.
    static std::unique_ptr<TSoundBuffer> SteadyBuffer(TSoundDevice& card, uint32_t bytes,
                                                      int32_t pan = 0)
    {
        std::unique_ptr<TSoundBuffer> buffer;
        TSoundBuffer::TLock lock;
        if (card.CreateBuffer(TWaveFormat::Pcm(44100, 2, 16), bytes + 4, buffer) !=
                ESoundResult::Ok ||
            buffer->Lock(0, bytes, lock) != ESoundResult::Ok) {
            ADD_FAILURE() << "no buffer";
            return nullptr;
        }
        const std::vector<int16_t> level(bytes / 2, 16000);
        std::memcpy(lock.Data1, level.data(), lock.Length1);
        buffer->Unlock(lock);
        if (buffer->SetPan(pan) != ESoundResult::Ok) {
            ADD_FAILURE() << "pan refused";
            return nullptr;
        }
        return buffer;
    }

    // Card2 opened while `recorder` records its monitor, with two stopped 2-s buffers of a
    // steady level on it, one on each side; false, with the failure recorded, when that
    // failed.
    bool OpenTwoSides(kvtest::MonitorRecorder& recorder, std::shared_ptr<TSoundDevice>& card,
                      std::unique_ptr<TSoundBuffer>& left, std::unique_ptr<TSoundBuffer>& right)
    {
        if (!recorder.recording() || Output->Open(CardIndex("Card2"), card) != ESoundResult::Ok) {
            ADD_FAILURE() << "card2 not recorded or not opened";
            return false;
        }
        const uint32_t bytes = 44100 * 4 * 2;
        left = SteadyBuffer(*card, bytes, -10000);
        right = SteadyBuffer(*card, bytes, 10000);
        return left && right;
    }

    std::shared_ptr<TPulseSoundOutput> Output;
};

} // namespace

TEST_F(PulseSound, CardsAreTheDefaultOutputThenEverySink)
{
    EXPECT_EQ(Output->CardNames().value(0), "默认输出");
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

namespace
{

// Waits until the channel's position has moved on from `from` (it plays).
bool PlaysOnFrom(TcbDSMixerChannel* channel, int from, int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < waitMs) {
        QTest::qWait(100);
        if (!channel->WaitingForCard() && channel->Position() > from + 200)
            return true;
    }
    return false;
}

// Records `ms` of the lone server's sink and says whether the tone was heard.
double HeardTone(const QString& server, int ms)
{
    kvtest::MonitorRecorder recorder("lone", 2, {}, server);
    if (!recorder.recording())
        return 0;
    QTest::qWait(ms);
    const auto heard = SplitStereo(recorder.stop());
    return kvtest::ToneFrequency(heard.Left);
}

QString PlayLogText()
{
    QFile file(PlayLog::FileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The server stops while a player plays and starts again: the player waits, keeping its
// place, and plays on once the server is back; the as-played log says what happened.
TEST_F(PulseSound, AServerThatRestartsIsWaitedForAndThePlayerPlaysOn)
{
    kvtest::LoneSoundServer server;
    ASSERT_TRUE(server.Start());
    const std::shared_ptr<TPulseSoundOutput> lone =
        TPulseSoundOutput::Create(server.Address(), 500);
    SetSoundOutput(lone);
    QTemporaryDir dir;
    const QString tone = dir.filePath("tone.wav");
    ASSERT_TRUE(kvtest::writeTone(tone, {44100, 1, 16}, 440, 16384, 20000));
    {
        TcbDSMixer mixer;
        mixer.Tag = 1;
        mixer.SelectDevice(1);
        auto* channel = new TcbDSMixerChannel(&mixer);
        int ends = 0;
        channel->OnEnd = [&](TcbDSMixerChannel*) { ++ends; };
        channel->Open(tone);
        channel->Play();
        QTest::qWait(1000);
        ASSERT_EQ(channel->State(), TChannelState::Playing);

        server.Stop();
        QElapsedTimer waited;
        waited.start();
        while (!mixer.CardMissing() && waited.elapsed() < 3000)
            QTest::qWait(50);
        ASSERT_TRUE(mixer.CardMissing());
        EXPECT_EQ(channel->State(), TChannelState::Playing);
        const int place = channel->Position();
        QTest::qWait(1500);
        EXPECT_FALSE(lone->Available());
        EXPECT_EQ(channel->Position(), place);

        ASSERT_TRUE(server.Start());
        EXPECT_TRUE(PlaysOnFrom(channel, place, 8000));
        EXPECT_NEAR(HeardTone(server.Address(), 600), 440, 440 * 0.02);
        EXPECT_EQ(ends, 0);
    }
    const QString log = PlayLogText();
    EXPECT_TRUE(log.contains(QString::fromUtf8("声卡丢失"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QString::fromUtf8("声卡恢复"))) << log.toStdString();
}

// No server when the console starts: a player told to play waits, and sounds once the
// server has started.
TEST_F(PulseSound, WithNoServerAtTheStartSoundComesOnceTheServerStarts)
{
    kvtest::LoneSoundServer server;
    const std::shared_ptr<TPulseSoundOutput> output =
        TPulseSoundOutput::Create(server.Address(), 500);
    SetSoundOutput(output);
    EXPECT_FALSE(output->Available());
    QTemporaryDir dir;
    const QString tone = dir.filePath("tone.wav");
    ASSERT_TRUE(kvtest::writeTone(tone, {44100, 1, 16}, 440, 16384, 20000));
    TcbDSMixer mixer;
    auto* channel = new TcbDSMixerChannel(&mixer);
    channel->Open(tone);
    channel->Play();
    EXPECT_TRUE(channel->WaitingForCard());
    QTest::qWait(1200);
    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(PlaysOnFrom(channel, 0, 8000));
    EXPECT_NEAR(HeardTone(server.Address(), 600), 440, 440 * 0.02);
}

// A player bound to a card that is unplugged stays silent rather than being moved by the
// server to another card, and plays on when the card is back.
TEST_F(PulseSound, AnUnpluggedCardIsWaitedForAndNothingIsHeardElsewhere)
{
    const QStringList loadCard3{"load-module", "module-null-sink", "sink_name=card3",
                                "sink_properties=device.description=Card3"};
    QByteArray pactlOutput;
    ASSERT_EQ(kvtest::runProgram("pactl", loadCard3, &pactlOutput, 5000), 0);
    QString module = QString::fromUtf8(pactlOutput).trimmed();
    ASSERT_FALSE(module.isEmpty());
    const std::shared_ptr<TPulseSoundOutput> output = TPulseSoundOutput::Connect();
    ASSERT_TRUE(output);
    SetSoundOutput(output);
    const int card3 = int(output->CardNames().indexOf("Card3"));
    ASSERT_GE(card3, 1);

    QTemporaryDir dir;
    const QString tone = dir.filePath("tone.wav");
    ASSERT_TRUE(kvtest::writeTone(tone, {44100, 1, 16}, 440, 16384, 20000));
    TcbDSMixer mixer;
    mixer.SelectDevice(card3);
    auto* channel = new TcbDSMixerChannel(&mixer);
    channel->Open(tone);
    channel->Play();
    QTest::qWait(800);
    kvtest::MonitorRecorder recorder1("card1"), recorder2("card2");
    ASSERT_TRUE(recorder1.recording() && recorder2.recording());
    ASSERT_EQ(kvtest::runProgram("pactl", {"unload-module", module}, nullptr, 5000), 0);
    QTest::qWait(2000);
    EXPECT_TRUE(mixer.CardMissing());
    EXPECT_EQ(channel->State(), TChannelState::Playing);
    EXPECT_EQ(kvtest::Peak(SplitStereo(recorder1.stop()).Left), 0);
    EXPECT_EQ(kvtest::Peak(SplitStereo(recorder2.stop()).Left), 0);

    const int place = channel->Position();
    pactlOutput.clear();
    ASSERT_EQ(kvtest::runProgram("pactl", loadCard3, &pactlOutput, 5000), 0);
    module = QString::fromUtf8(pactlOutput).trimmed();
    EXPECT_TRUE(PlaysOnFrom(channel, place, 5000));
    mixer.Reset();
    delete channel;
    kvtest::runProgram("pactl", {"unload-module", module}, nullptr, 5000);
}

// A stop, a pause and a seek are heard at once: what the card had queued of the sound
// (up to about 950 ms) is dropped rather than played out after the cut.
TEST_F(PulseSound, ACutIsHeardAtOnce)
{
    struct Case {
        const char* name;
        std::function<void(TcbDSMixerChannel*)> cut;
    };
    const Case cases[] = {
        {"stop", [](TcbDSMixerChannel* c) { c->Stop(); }},
        {"pause", [](TcbDSMixerChannel* c) { c->Pause(); }},
        {"seek", [](TcbDSMixerChannel* c) { c->SetPosition(0); }},
    };
    // The tone is at half scale: a sample above a tenth of it is the tone heard.
    const auto toneHeard = [](int16_t s) { return std::abs(int(s)) > 1600; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::MonitorRecorder recorder("card2");
        ASSERT_TRUE(recorder.recording());
        TcbDSMixer mixer;
        TcbDSMixerChannel* channel = PlayingTone(mixer);
        const qint64 cutAt = QDateTime::currentMSecsSinceEpoch();
        c.cut(channel);
        QTest::qWait(400);
        const auto heard = SplitStereo(recorder.stop()).Left;
        const auto last = std::find_if(heard.rbegin(), heard.rend(), toneHeard);
        ASSERT_NE(last, heard.rend()) << "nothing heard";
        const qint64 lastHeard = recorder.heardAt(heard.rend() - last);
        // A queue played out would sound up to 950 ms on.
        EXPECT_LT(lastHeard - cutAt, 70);
    }

    // The position is the place heard, not the one the card's queue has reached; the
    // pause keeps it, and playing on starts there. What is heard is timed by the
    // recorder, as a slow machine starts the tone later.
    kvtest::MonitorRecorder recorder("card2");
    ASSERT_TRUE(recorder.recording());
    TcbDSMixer mixer;
    TcbDSMixerChannel* channel = PlayingTone(mixer);
    const int before = channel->Position();
    const qint64 readAt = QDateTime::currentMSecsSinceEpoch();
    QElapsedTimer sinceRead;
    sinceRead.start();
    const auto tone = SplitStereo(recorder.stop()).Left;
    const auto first = std::find_if(tone.begin(), tone.end(), toneHeard);
    ASSERT_NE(first, tone.end()) << "nothing heard";
    EXPECT_NEAR(before, readAt - recorder.heardAt(first - tone.begin()), 60);
    // Stopping the recorder takes a moment, more on a busy machine; the tone plays on
    // meanwhile, so the pause keeps the place reached by then.
    const qint64 playedOn = sinceRead.elapsed();
    channel->Pause();
    const int heard = channel->Position();
    EXPECT_NEAR(heard, before + playedOn, 40);
    channel->Play();
    QTest::qWait(300);
    EXPECT_EQ(channel->State(), TChannelState::Playing);
    EXPECT_GT(channel->Position(), heard + 150);
}

// A card plugged in while the console runs is listed, and one taken out leaves the list.
TEST_F(PulseSound, TheCardListFollowsCardsPluggedInAndOut)
{
    const std::shared_ptr<TPulseSoundOutput> output = TPulseSoundOutput::Create();
    const auto listedWithin = [&](bool listed) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000) {
            output->UpdateCards();
            if (output->CardNames().contains("Card4") == listed)
                return output->CardIds().contains("card4") == listed;
            QTest::qWait(50);
        }
        return false;
    };
    const QStringList before = output->CardNames();
    QByteArray module;
    ASSERT_EQ(kvtest::runProgram("pactl",
                                 {"load-module", "module-null-sink", "sink_name=card4",
                                  "sink_properties=device.description=Card4"},
                                 &module, 5000),
              0);
    EXPECT_TRUE(listedWithin(true));
    EXPECT_EQ(output->CardNames().mid(0, before.size()), before);
    kvtest::runProgram("pactl", {"unload-module", QString::fromUtf8(module).trimmed()}, nullptr,
                       5000);
    EXPECT_TRUE(listedWithin(false));
    EXPECT_EQ(output->CardNames(), before);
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
        peaks.push_back(
            kvtest::Peak({heard.Left.begin() + long(at), heard.Left.begin() + long(at + window)}));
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

// The end of a buffer's audio plays out, also when another buffer starts on the card the
// moment the last of it has been mixed (the next file of a list starting at once).
TEST_F(PulseSound, TheEndOfTheAudioIsHeardWhenTheNextStartsAtOnce)
{
    kvtest::MonitorRecorder recorder("card2");
    ASSERT_TRUE(recorder.recording());
    std::shared_ptr<TSoundDevice> card;
    ASSERT_EQ(Output->Open(CardIndex("Card2"), card), ESoundResult::Ok);
    const uint32_t bytes = 22050 * 4; // 500 ms
    const auto first = SteadyBuffer(*card, bytes);
    const auto second = SteadyBuffer(*card, bytes);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->Play(), ESoundResult::Ok);
    QElapsedTimer waited;
    waited.start();
    while (first->Played() < bytes && waited.elapsed() < 3000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(first->Played(), bytes);
    // Its last part is still in the card's queue now.
    ASSERT_EQ(first->Stop(), ESoundResult::Ok);
    ASSERT_EQ(second->Play(), ESoundResult::Ok);
    QTest::qWait(1500);
    const auto heard = SplitStereo(recorder.stop()).Left;
    int soundMs = 0;
    for (size_t at = 0; at + 441 <= heard.size(); at += 441)
        soundMs += kvtest::Peak({heard.begin() + long(at), heard.begin() + long(at + 441)}) > 8000
                       ? 10
                       : 0;
    EXPECT_NEAR(soundMs, 1000, 20) << "both buffers heard whole";
}

// A change of volume applies to the audio the card has queued: it is heard within a few
// tens of milliseconds, not a queue later, and the sound goes on without a break.
TEST_F(PulseSound, AVolumeChangeIsHeardAtOnceWithoutABreak)
{
    kvtest::MonitorRecorder recorder("card2");
    ASSERT_TRUE(recorder.recording());
    std::shared_ptr<TSoundDevice> card;
    ASSERT_EQ(Output->Open(CardIndex("Card2"), card), ESoundResult::Ok);
    const auto buffer = SteadyBuffer(*card, 44100 * 4 * 2); // 2 s
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->Play(), ESoundResult::Ok);
    QTest::qWait(800);
    const qint64 changedAt = QDateTime::currentMSecsSinceEpoch();
    ASSERT_EQ(buffer->SetVolume(-602), ESoundResult::Ok); // half the amplitude
    QTest::qWait(1600);
    const auto heard = SplitStereo(recorder.stop()).Left;
    const auto loud = std::find_if(heard.begin(), heard.end(), [](int16_t s) { return s > 15000; });
    ASSERT_NE(loud, heard.end()) << "nothing heard";
    const auto halved = std::find_if(loud, heard.end(), [](int16_t s) { return s < 12000; });
    ASSERT_NE(halved, heard.end()) << "the change was never heard";
    const qint64 halvedAt = recorder.heardAt(halved - heard.begin());
    // The queue played out first would put it up to 950 ms on.
    EXPECT_LT(halvedAt - changedAt, 80);
    // Full level up to the change, half level after it, and nothing else until the end.
    const auto end = std::find_if(halved, heard.end(), [](int16_t s) { return s < 6000; });
    EXPECT_TRUE(std::all_of(loud, halved, [](int16_t s) { return s > 15000; }));
    EXPECT_TRUE(std::all_of(halved, end, [](int16_t s) { return std::abs(s - 8008) < 100; }));
    EXPECT_NEAR(double(end - loud) / kvtest::MonitorRecorder::Rate, 2.0, 0.02);
}

// A cut on a card where another buffer plays on: the cut buffer's queued audio is taken
// out of the card's queue, so the cut is heard at once, and the other plays on unbroken.
TEST_F(PulseSound, ACutBesideAnotherPlayingBufferIsHeardAtOnce)
{
    kvtest::MonitorRecorder recorder("card2");
    std::shared_ptr<TSoundDevice> card;
    std::unique_ptr<TSoundBuffer> left, right;
    ASSERT_TRUE(OpenTwoSides(recorder, card, left, right));
    ASSERT_EQ(left->Play(), ESoundResult::Ok);
    ASSERT_EQ(right->Play(), ESoundResult::Ok);
    QTest::qWait(800);
    const qint64 cutAt = QDateTime::currentMSecsSinceEpoch();
    bool dropped = false;
    ASSERT_EQ(left->Stop(true, &dropped), ESoundResult::Ok);
    EXPECT_TRUE(dropped);
    QTest::qWait(1600);
    const auto heard = SplitStereo(recorder.stop());
    const auto loud = [](int16_t s) { return s > 15000; };
    const auto lastLeft = std::find_if(heard.Left.rbegin(), heard.Left.rend(), loud);
    ASSERT_NE(lastLeft, heard.Left.rend()) << "nothing heard";
    const qint64 lastLeftAt = recorder.heardAt(heard.Left.rend() - lastLeft);
    // The queue played out would sound up to 950 ms on.
    EXPECT_LT(lastLeftAt - cutAt, 80);
    const auto firstRight = std::find_if(heard.Right.begin(), heard.Right.end(), loud);
    const auto rightEnd = std::find_if_not(firstRight, heard.Right.end(), loud);
    EXPECT_NEAR(double(rightEnd - firstRight) / kvtest::MonitorRecorder::Rate, 2.0, 0.02)
        << "the other buffer heard whole";
}

// A handover due within the card's queue on a card that plays (the next event readied
// late): the next buffer starts and the last one falls silent at the moment aimed at,
// frame for frame, not a queue later.
TEST_F(PulseSound, AHandoverDueWithinTheQueueIsHeardAtItsMoment)
{
    kvtest::MonitorRecorder recorder("card2");
    std::shared_ptr<TSoundDevice> card;
    std::unique_ptr<TSoundBuffer> last, next;
    ASSERT_TRUE(OpenTwoSides(recorder, card, last, next));
    ASSERT_EQ(last->Play(), ESoundResult::Ok);
    QTest::qWait(800);
    const int64_t at = Output->ClockUs() + 100000;
    const qint64 aimedAt = QDateTime::currentMSecsSinceEpoch() + 100;
    ASSERT_EQ(next->PlayAt(at), ESoundResult::Ok);
    last->StopAt(at);
    QTest::qWait(2400);
    const auto heard = SplitStereo(recorder.stop());
    const auto loud = [](int16_t s) { return s > 15000; };
    const auto lastEnd = std::find_if(heard.Left.rbegin(), heard.Left.rend(), loud);
    const auto nextStart = std::find_if(heard.Right.begin(), heard.Right.end(), loud);
    ASSERT_NE(lastEnd, heard.Left.rend()) << "nothing heard";
    ASSERT_NE(nextStart, heard.Right.end()) << "the next buffer was never heard";
    const qint64 lastEndFrame = heard.Left.rend() - lastEnd;
    const qint64 nextFrame = nextStart - heard.Right.begin();
    EXPECT_NEAR(nextFrame, lastEndFrame, 44) << "a gap or an overlap at the handover";
    // Following the queue would put it up to 850 ms later.
    EXPECT_NEAR(recorder.heardAt(nextFrame) - aimedAt, 0, 15);
    EXPECT_NEAR(double(std::find_if_not(nextStart, heard.Right.end(), loud) - nextStart) /
                    kvtest::MonitorRecorder::Rate,
                2.0, 0.02)
        << "the next buffer heard whole";
}

// A file's end is told (the as-played log's end, the next file of a list) once its last
// sound has been heard, not when the card has only queued it.
TEST_F(PulseSound, TheEndOfAFileIsToldOnceItIsHeard)
{
    kvtest::MonitorRecorder recorder("card2");
    ASSERT_TRUE(recorder.recording());
    TcbDSMixer mixer;
    mixer.SelectDevice(CardIndex("Card2"));
    auto* channel = new TcbDSMixerChannel(&mixer);
    qint64 endedAt = 0;
    channel->OnEnd = [&](TcbDSMixerChannel*) { endedAt = QDateTime::currentMSecsSinceEpoch(); };
    channel->Open(Tone);
    channel->Play();
    QElapsedTimer waited;
    waited.start();
    while (endedAt == 0 && waited.elapsed() < 4000)
        QTest::qWait(10);
    ASSERT_NE(endedAt, 0) << "the end was never told";
    QTest::qWait(100);
    const auto heard = SplitStereo(recorder.stop()).Left;
    const auto last = std::find_if(heard.rbegin(), heard.rend(),
                                   [](int16_t s) { return std::abs(int(s)) > 1600; });
    ASSERT_NE(last, heard.rend()) << "nothing heard";
    const qint64 lastHeard = recorder.heardAt(heard.rend() - last);
    EXPECT_GE(endedAt, lastHeard - 10);
    EXPECT_LT(endedAt, lastHeard + 450) << "later than the channel's next tick";
}

// A sound thread held up for longer than the card's queue lasts (here the whole program
// stopped for 1.5 s, as a machine too busy would hold it) leaves the card silent until
// it catches up: the player's log says so, naming the card, at the playing channel's next
// tick, or when the card is closed first (the player's mixer gone before that tick). A
// start on a quiet card, whose queue is dropped on purpose, is no break.
TEST_F(PulseSound, ABreakInTheSoundIsLogged)
{
    QTemporaryDir dir;
    const QString tone = dir.filePath("tone.wav");
    ASSERT_TRUE(kvtest::writeTone(tone, {44100, 2, 16}, 440, 16000, 5000));
    for (const bool closeFirst : {false, true}) {
        SCOPED_TRACE(closeFirst ? "the card closed before the channel's tick" : "at the tick");
        kvtest::LogRecorder log;
        auto mixer = std::make_unique<TcbDSMixer>();
        PlayingTone(*mixer, tone);
        EXPECT_TRUE(log.lines("broke off").isEmpty())
            << "the start's dropped queue taken for a break";
        ASSERT_EQ(kvtest::runProgram("sh", {"-c", "kill -STOP $PPID; sleep 1.5; kill -CONT $PPID"}),
                  0);
        if (closeFirst) {
            // The sound thread hears of the break; no event (no tick) is taken meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            mixer.reset();
        }
        QElapsedTimer waited;
        waited.start();
        while (log.lines("broke off").isEmpty() && waited.elapsed() < 2000)
            QTest::qWait(10);
        const QStringList lines = log.lines("broke off");
        ASSERT_EQ(lines.size(), 1) << "the break was not logged once";
        EXPECT_TRUE(lines.first().contains("Card2")) << lines.first().toStdString();
    }
}
