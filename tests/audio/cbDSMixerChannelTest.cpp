#include "AudioAnalysis.h"
#include "ManualSoundFixture.h"
#include "SoundFiles.h"
#include "StallingFiles.h"

#include <QElapsedTimer>
#include <QList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>

using kvtest::SplitStereo;

namespace
{
// The 11025 Hz files run through the resampler, which reads a few frames ahead.
constexpr int SlackMs = 3;
} // namespace

TEST_F(ManualSound, PositionBeforePlayFollowsTheReader)
{
    EXPECT_EQ(Channel->Position(), 0);
    EXPECT_EQ(Channel->State(), TChannelState::Closed);
    Channel->Open(Fixture("u8_mono_11k_3s.wav"));
    EXPECT_EQ(Channel->State(), TChannelState::Stopped);
    EXPECT_EQ(Channel->Duration(), 3000);
    EXPECT_EQ(Channel->Position(), 0);
    Channel->SetPosition(1234);
    EXPECT_EQ(Channel->Position(), 1234);
    Channel->SetPosition(99999999);
    EXPECT_EQ(Channel->Position(), 3000);
}

TEST_F(ManualSound, PositionFollowsPlayPauseStopAndSeek)
{
    Channel->Open(Fixture("u8_mono_11k_3s.wav"));
    Channel->SetPosition(1000);
    Channel->Play();
    EXPECT_EQ(Channel->State(), TChannelState::Playing);
    EXPECT_EQ(Channel->Position(), 1000);
    Run(2);
    EXPECT_NEAR(Channel->Position(), 1800, SlackMs);

    // Pause holds the place, Play goes on from it.
    Channel->Pause();
    EXPECT_EQ(Channel->State(), TChannelState::Paused);
    EXPECT_FALSE(Channel->TimerActive());
    const int paused = Channel->Position();
    Advance(1000);
    EXPECT_EQ(Channel->Position(), paused);
    Channel->Play();
    Run(1);
    EXPECT_NEAR(Channel->Position(), paused + 400, SlackMs);

    // Stop rewinds; Play starts from 0.
    Channel->Stop();
    EXPECT_EQ(Channel->State(), TChannelState::Stopped);
    EXPECT_EQ(Channel->Position(), 0);
    Channel->Play();
    Run(1);
    EXPECT_NEAR(Channel->Position(), 400, SlackMs);

    // A seek while playing leaves the channel stopped where it was sent.
    Channel->SetPosition(2000);
    EXPECT_EQ(Channel->State(), TChannelState::Stopped);
    EXPECT_FALSE(Channel->TimerActive());
    Advance(1000);
    EXPECT_EQ(Channel->Position(), 2000);
    Channel->Play();
    Run(1);
    EXPECT_NEAR(Channel->Position(), 2400, SlackMs);
}

struct TEndCase {
    const char* file;
    int endTick;     // the tick (one per 400 ms) whose event reports the end
    int lastSoundMs; // the file's audio, then silence
};

class ChannelEnd : public ManualSound, public ::testing::WithParamInterface<TEndCase>
{
};

TEST_P(ChannelEnd, EndsOnceTheCursorHasPassedTheEndOfTheAudio)
{
    const TEndCase& c = GetParam();
    Channel->Open(Fixture(c.file));
    QList<TcbDSMixerChannel*> ended;
    Channel->OnEnd = [&](TcbDSMixerChannel* sender) { ended << sender; };
    Output->SetCapture(true);
    Channel->Play();
    for (int tick = 1; tick < c.endTick; ++tick) {
        Run(1);
        ASSERT_TRUE(ended.isEmpty()) << "ended at tick " << tick;
        ASSERT_EQ(Channel->State(), TChannelState::Playing);
        // While the silence after the file plays, the position stays at its end.
        if (tick * 400 > c.lastSoundMs + 50) {
            EXPECT_EQ(Channel->Position(), c.lastSoundMs);
        }
    }
    Run(1);
    ASSERT_EQ(ended, QList<TcbDSMixerChannel*>{Channel});
    EXPECT_EQ(Channel->State(), TChannelState::Stopped);
    EXPECT_FALSE(Channel->TimerActive());
    EXPECT_EQ(Channel->Position(), 0);

    // What the card played: the file's sound, then silence.
    const auto played = SplitStereo(Output->Captured(0));
    const int soundEnd = (c.lastSoundMs + SlackMs) * int(FramesPerMs) / 10;
    EXPECT_GT(kvtest::Rms(SplitStereo(Output->Captured(0), 0, soundEnd - 500).Left), 5000);
    EXPECT_EQ(kvtest::Peak(SplitStereo(Output->Captured(0), soundEnd).Left), 0);
    EXPECT_EQ(played.Left.size(), size_t(c.endTick) * 400 * FramesPerMs / 10);
}

// A 3 s file ends in the first tick after 3 s; a 300 ms file only when the cursor comes
// round the 4 s ring again, 4.4 s after the start.
INSTANTIATE_TEST_SUITE_P(Files, ChannelEnd,
                         ::testing::Values(TEndCase{"u8_mono_11k_3s.wav", 8, 3000},
                                           TEndCase{"u8_mono_11k_300ms.wav", 11, 300}),
                         [](const auto& info) { return kvtest::TestName(info.param.file); });

TEST_F(ManualSound, PadsTheRingWithSilenceOfTheFilesWidth)
{
    struct {
        const char* file;
        uint32_t audioBytes;
        uint8_t silence;
    } cases[] = {{"u8_mono_11k_300ms.wav", 3308, 128}, {"s16_mono_8k.wav", 16000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Channel->Open(Fixture(c.file));
        Channel->Play();
        Advance(100);
        const uint32_t cursor = Channel->BlockAlign() * Channel->SampleRate() / 10; // about
        const TPeekData tail = Channel->PeekPlayData(c.audioBytes - cursor + 64, 2000);
        ASSERT_EQ(tail.Length1, 2000u);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(tail.Data1), 2000),
                  QByteArray(2000, char(c.silence)));
        Channel->EndPeek();
        const TPeekData head = Channel->PeekPlayData(0, 400);
        ASSERT_EQ(head.Length1, 400u);
        EXPECT_NE(QByteArray(reinterpret_cast<const char*>(head.Data1), 400),
                  QByteArray(400, char(c.silence)));
        Channel->EndPeek();
    }
}

TEST_F(ManualSound, PeekWrapsAtTheEndOfTheRing)
{
    Channel->Open(Fixture("u8_mono_11k_3s.wav"));
    EXPECT_EQ(Channel->PeekPlayData(0, 100).Length1, 0u); // nothing written yet
    Channel->Play();
    Run(6);
    Advance(100);
    // Ring of 44100 bytes, 2.5 seconds of it written ahead of the cursor (about 27560):
    // 14000 further lies 2540 before the end.
    const TPeekData peek = Channel->PeekPlayData(14000, 4000);
    EXPECT_GT(peek.Length1, 2000u);
    EXPECT_LT(peek.Length1, 3000u);
    EXPECT_EQ(peek.Length1 + peek.Length2, 4000u);
    EXPECT_EQ(peek.Data2, peek.Data1 - (44100 - peek.Length1));
    Channel->EndPeek();
}

TEST_F(ManualSound, ConvertsEveryFormatToTheCard)
{
    struct {
        const char* file;
        double left, right; // Hz
        double peak;
    } cases[] = {{"tone440_s16_mono_22k.wav", 440, 440, 16384},
                 {"u8_stereo_8k.wav", 200, 500, 16384},
                 {"s16_stereo_44k.wav", 440, 660, 19661},
                 {"tone_stereo_3s.mp3", 440, 550, 16384}};
    Output->SetCapture(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Output->ClearCapture();
        Channel->Open(Fixture(c.file));
        Channel->Play();
        Run(1);
        const auto played = SplitStereo(Output->Captured(0), 441, 13230); // 10..310 ms
        EXPECT_NEAR(kvtest::ToneFrequency(played.Left), c.left, 5);
        EXPECT_NEAR(kvtest::ToneFrequency(played.Right), c.right, 5);
        EXPECT_NEAR(kvtest::Peak(played.Left), c.peak, c.peak * 0.04);
        EXPECT_NEAR(kvtest::Peak(played.Right), c.peak, c.peak * 0.04);
        Channel->Stop();
    }
}

TEST_F(ManualSound, VolumeAndPanApplyToTheNewBufferAndOpenResetsThem)
{
    Output->SetCapture(true);
    const QString tone = Fixture("tone440_s16_mono_22k.wav");
    Channel->Open(tone);
    Channel->SetVolume(-600);
    Channel->SetPan(-10000);
    Channel->Play();
    Run(1);
    const auto quiet = SplitStereo(Output->Captured(0), 441, 13230);
    EXPECT_EQ(kvtest::Peak(quiet.Right), 0);

    Channel->Open(tone);
    EXPECT_EQ(Channel->Volume(), 0);
    EXPECT_EQ(Channel->Pan(), 0);
    Output->ClearCapture();
    Channel->Play();
    Run(1);
    const auto full = SplitStereo(Output->Captured(0), 441, 13230);
    EXPECT_NEAR(kvtest::Rms(quiet.Left) / kvtest::Rms(full.Left), 0.501, 0.005);
    EXPECT_NEAR(kvtest::Rms(full.Right), kvtest::Rms(full.Left), 1);

    // Changes while playing apply at once.
    Channel->SetPan(10000);
    Output->ClearCapture();
    Run(1);
    EXPECT_EQ(kvtest::Peak(SplitStereo(Output->Captured(0)).Left), 0);
}

TEST_F(ManualSound, RefusedFilesLeaveTheChannelClosed)
{
    struct {
        const char* file;
        const char* text;
    } cases[] = {{"empty.wav", "Audio file is empty."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Channel->Open(Fixture("s16_mono_8k.wav"));
        try {
            Channel->Open(Fixture(c.file));
            ADD_FAILURE() << "opened";
        } catch (const EMixerChannelError& e) {
            EXPECT_EQ(e.message().toStdString(), c.text);
        }
        EXPECT_EQ(Channel->State(), TChannelState::Closed);
        EXPECT_TRUE(Channel->FileName().isEmpty());
        try {
            Channel->Play();
            ADD_FAILURE() << "played";
        } catch (const EMixerChannelError& e) {
            EXPECT_EQ(e.message().toStdString(), "No file opened");
        }
    }
    EXPECT_THROW(Channel->Open(Fixture("no such file.wav")), EAudioReadError);
    EXPECT_NO_THROW(Channel->Open(QString()));
}

TEST_F(ManualSound, ResetStopsAtZeroAndTheNextPlayOpensTheNewCard)
{
    Output->SetCapture(true);
    Channel->Open(Fixture("u8_mono_11k_3s.wav"));
    Channel->Play();
    Run(2);
    Mixer->SelectDevice(1);
    EXPECT_EQ(Output->OpenDeviceCount(), 1); // the card in use stays until the reset
    Mixer->Reset();
    EXPECT_EQ(Channel->State(), TChannelState::Stopped);
    EXPECT_EQ(Channel->Position(), 0);
    EXPECT_EQ(Output->OpenDeviceCount(), 0);
    EXPECT_FALSE(Mixer->Opened());

    Channel->Play();
    EXPECT_EQ(Output->OpenedCards(), (QList<int>{0, 1}));
    Run(1);
    EXPECT_NEAR(Channel->Position(), 400, SlackMs);
    EXPECT_GT(kvtest::Rms(SplitStereo(Output->Captured(1)).Left), 5000);
}

TEST_F(ManualSound, ChannelsOfOneMixerShareItsCard)
{
    auto* second = new TcbDSMixerChannel(Mixer.get());
    Channel->Open(Fixture("u8_mono_11k_3s.wav"));
    second->Open(Fixture("s16_mono_8k.wav"));
    Channel->Play();
    second->Play();
    EXPECT_EQ(Output->OpenedCards(), QList<int>{0});
    EXPECT_EQ(Output->OpenDeviceCount(), 1);
    Run(1);
    second->Tick();
    Mixer->Reset();
    for (TcbDSMixerChannel* channel : {Channel, second}) {
        EXPECT_EQ(channel->State(), TChannelState::Stopped);
        EXPECT_EQ(channel->Position(), 0);
    }
    // A reset on the same card keeps it open: the next file plays without a new one.
    EXPECT_EQ(Output->OpenDeviceCount(), 1);
    Channel->Play();
    EXPECT_EQ(Output->OpenedCards(), QList<int>{0});
    delete second;
    EXPECT_EQ(Mixer->ChannelList(), QList<TcbDSMixerChannel*>{Channel});
}

// A card that goes away is waited for: the channel keeps its place and plays on from
// it when the card is back, and the mixer says both.
TEST_F(ManualSound, ALostCardIsWaitedForAndTheChannelPlaysOnFromItsPlace)
{
    Channel->Open(Fixture("u8_mono_11k_3s.wav"));
    int ends = 0, losses = 0, lost = 0, regained = 0;
    Channel->OnEnd = [&](TcbDSMixerChannel*) { ++ends; };
    Channel->OnBufferLost = [&](TcbDSMixerChannel*) { ++losses; };
    QObject::connect(Mixer.get(), &TcbDSMixer::CardLost, [&] { ++lost; });
    QObject::connect(Mixer.get(), &TcbDSMixer::CardRegained, [&] { ++regained; });
    Channel->Play();
    Run(2);
    Output->LoseCards();
    Run(1);
    EXPECT_EQ(losses, 1);
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(Channel->State(), TChannelState::Playing);
    EXPECT_TRUE(Channel->WaitingForCard());
    EXPECT_TRUE(Mixer->CardMissing());
    EXPECT_NEAR(Channel->Position(), 800, SlackMs);

    // The next tick finds the card again; the file goes on from where it was.
    Run(1);
    EXPECT_EQ(Output->OpenedCards(), (QList<int>{0, 0}));
    EXPECT_EQ(regained, 1);
    EXPECT_FALSE(Channel->WaitingForCard());
    EXPECT_NEAR(Channel->Position(), 800, SlackMs);
    Run(1);
    EXPECT_NEAR(Channel->Position(), 1200, SlackMs);
    EXPECT_EQ(lost, 1);
}

TEST_F(ManualSound, ErrorsOfTheEndHandlerAreDropped)
{
    Channel->Open(Fixture("u8_mono_11k_300ms.wav"));
    int calls = 0;
    Channel->OnEnd = [&](TcbDSMixerChannel* sender) {
        ++calls;
        sender->SetPosition(0); // replays, as the playback does for a repeat
        sender->Play();
        throw EKvError("handler failed");
    };
    Channel->Play();
    Run(11);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Channel->State(), TChannelState::Playing);
    Run(11);
    EXPECT_EQ(calls, 2);
}

// A start time given ahead: the buffer is filled at once and the card plays silence up to
// the frame heard at that time, then the file from its first frame. A time already past
// plays at once.
TEST_F(ManualSound, PlayAtStartsTheFileAtTheFrameOfItsTime)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("steady.wav");
    ASSERT_TRUE(kvtest::writeWave(path, {44100, 2, 16}, 2000, [](quint32, int) { return 8000; }));
    struct Case {
        int delayMs;
        int firstFrame; // of the capture
    };
    const Case cases[] = {{-250, 0}, {0, 0}, {37, 37 * 441 / 10}, {900, 900 * 441 / 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delayMs);
        Advance(13); // the clock anywhere in a block
        Channel->Open(path);
        Output->ClearCapture();
        Output->SetCapture(true);
        Channel->PlayAt(Output->ClockUs() + int64_t(c.delayMs) * 1000);
        EXPECT_EQ(Channel->State(), TChannelState::Playing);
        Run(4); // 1.6 s
        const auto played = SplitStereo(Output->Captured(0));
        const auto loud =
            std::find_if(played.Left.begin(), played.Left.end(), [](int16_t s) { return s != 0; });
        ASSERT_NE(loud, played.Left.end()) << "nothing was heard";
        EXPECT_NEAR(double(loud - played.Left.begin()), c.firstFrame, 1);
        EXPECT_EQ(*loud, 8000);
        Channel->Stop();
    }
}

// A file whose reads stop answering, on one card, in real time, as it is opened or
// while it plays: the main thread never waits for it (the readings of both channels
// answer at once), the other card's channel starts at its time, and the stalled file is
// refused once the reader's deadline has passed, leaving its channel closed.
TEST(ChannelOnAStalledFile, IsRefusedAtTheDeadlineAndHoldsNobodyBack)
{
    auto output = std::make_shared<TNullSoundOutput>(QStringList{"Card A", "Card B"},
                                                     TNullSoundOutput::RealTime);
    SetSoundOutput(output);
    TcbAudioFileReader::SetDeadlineMs(600);
    QTemporaryDir dir;
    const QString stalled = dir.filePath("stall.wav");
    const QString bell = dir.filePath("bell.wav");
    for (const QString& path : {stalled, bell})
        ASSERT_TRUE(kvtest::writeWave(path, {8000, 1, 8}, 10000, [](quint32, int) { return 0; }));
    for (const bool atOpening : {true, false}) {
        SCOPED_TRACE(atOpening ? "stalled as it is opened" : "stalled while it plays");
        // Past two and a half seconds of audio nothing more comes (reading a file's last
        // chunks is part of opening it).
        kvtest::TStallingFiles stalling("stall.wav", 20000, atOpening);
        TcbDSMixer mixerA, mixerB;
        mixerB.SelectDevice(1);
        TcbDSMixerChannel a(&mixerA), b(&mixerB);
        QString refusedFile, reason;
        a.OnRefused = [&](TcbDSMixerChannel*, const QString& file, const QString& why) {
            refusedFile = file;
            reason = why;
        };
        QElapsedTimer since;
        since.start();
        a.Open(stalled);
        a.Play();
        stalling.Arm();
        b.Open(bell);
        b.PlayAt(output->ClockUs() + 1000000);
        // The opening waits a little for the worker, never for the disk.
        qint64 slowest = since.elapsed(), refusedAt = -1;
        EXPECT_LT(slowest, 3 * TcbDSMixerChannel::OpenWaitMs);
        // Refused soon after the deadline; the bound is wide for a slowed (sanitized) run.
        while (since.elapsed() < 10000 && refusedAt < 0) {
            QElapsedTimer call;
            call.start();
            a.Position();
            a.PeekPlayData(0, 1000);
            a.EndPeek();
            b.Position();
            slowest = std::max(slowest, call.elapsed());
            if (!reason.isEmpty())
                refusedAt = since.elapsed();
            QTest::qWait(20);
        }
        QTest::qWait(int(std::max<qint64>(0, 1700 - since.elapsed())));
        EXPECT_GT(stalling.Held(), 0) << "the read was not held";
        EXPECT_LT(slowest, 3 * TcbDSMixerChannel::OpenWaitMs)
            << "the main thread waited for the disk";
        EXPECT_EQ(reason, "The file did not answer in time.");
        EXPECT_EQ(refusedFile, stalled);
        EXPECT_GE(refusedAt, 600);
        EXPECT_EQ(a.State(), TChannelState::Closed);
        EXPECT_EQ(b.State(), TChannelState::Playing);
        EXPECT_GT(b.Position(), 300) << "the other card's channel did not start at its time";
    }
    TcbAudioFileReader::SetDeadlineMs(0);
    SetSoundOutput(nullptr);
}

// A new file given to a playing channel just as its decode worker ends a pass (its feed
// full, about to sleep a refill interval) is opened at once: waiting out the interval
// left the card silent for up to a second.
TEST(ChannelWorker, AFileGivenAsAPassEndsIsOpenedAtOnce)
{
    auto output =
        std::make_shared<TNullSoundOutput>(QStringList{"Card A"}, TNullSoundOutput::RealTime);
    SetSoundOutput(output);
    QTemporaryDir dir;
    const QString first = dir.filePath("first.wav");
    const QString second = dir.filePath("second.wav");
    for (const QString& path : {first, second})
        ASSERT_TRUE(kvtest::writeWave(path, {8000, 1, 8}, 80000, [](quint32, int) { return 0; }));
    std::atomic<bool> armed{false}, atPassEnd{false}, given{false};
    TcbDSMixerChannel::SetPassEndHook([&] {
        if (!armed.exchange(false))
            return;
        atPassEnd = true;
        QElapsedTimer held;
        held.start();
        while (!given && held.elapsed() < 3000)
            QThread::msleep(2);
    });
    {
        TcbDSMixer mixer;
        TcbDSMixerChannel channel(&mixer);
        channel.Open(first);
        channel.Play();
        QTest::qWait(200); // the feed filled; the worker now passes once an interval
        armed = true;
        QElapsedTimer waited;
        waited.start();
        while (!atPassEnd && waited.elapsed() < 5000)
            QTest::qWait(5);
        ASSERT_TRUE(atPassEnd) << "the worker ended no pass";
        channel.Open(second); // waits OpenWaitMs for the held worker, then opens on
        channel.Play();
        ASSERT_EQ(channel.Duration(), 0) << "opened while the worker was held";
        QElapsedTimer opening;
        opening.start();
        given = true;
        while (channel.Duration() == 0 && opening.elapsed() < 5000)
            QTest::qWait(5);
        EXPECT_GT(channel.Duration(), 0);
        EXPECT_LT(opening.elapsed(), qint64(TcbDSMixerChannel::WorkerInterval) / 2)
            << "the worker slept its interval before opening the new file";
        EXPECT_EQ(channel.State(), TChannelState::Playing);
    }
    TcbDSMixerChannel::SetPassEndHook(nullptr);
    SetSoundOutput(nullptr);
}

// Files the card plays whatever their rate, and to their end whether or not the
// container tells their length.
TEST_F(ManualSound, PlaysAnyRateAndFilesOfUnknownLengthToTheirEnd)
{
    QTemporaryDir dir;
    const QString high = dir.path() + "/tone_384k.wav";
    ASSERT_TRUE(kvtest::writeTone(high, {384000, 2, 16}, 440, 16384, 1000));
    struct {
        QString file;
        int duration; // ms; 0: not known
        double peak;
    } cases[] = {{high, 1000, 16384}, {Fixture("tone440_unknown_length.mka"), 0, 4096}};
    Output->SetCapture(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.file));
        Output->ClearCapture();
        Channel->Open(c.file);
        EXPECT_EQ(Channel->Duration(), c.duration);
        int ended = 0;
        Channel->OnEnd = [&](TcbDSMixerChannel*) { ++ended; };
        Channel->Play();
        Run(4); // 1.6 s: the 1 s file and its end
        EXPECT_EQ(ended, 1);
        const auto played = SplitStereo(Output->Captured(0), 441, 13230); // 10..310 ms
        EXPECT_NEAR(kvtest::ToneFrequency(played.Left), 440, 5);
        EXPECT_NEAR(kvtest::Peak(played.Left), c.peak, c.peak * 0.05);
        // A second of sound, then silence.
        EXPECT_EQ(kvtest::Peak(SplitStereo(Output->Captured(0), 44100 + 441).Left), 0);
    }
}
