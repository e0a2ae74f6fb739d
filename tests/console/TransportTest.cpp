/*
 * Tests the playback page's transport side. First, PeakLevel and ScaledLevel turn raw samples and
 * a volume into a 0–100 meter reading. Then, through PlaybackFixture, the slot buttons, progress
 * bar, position and level ticks, volume bars and all-call meters. Tests call the transport
 * directly (BeginSeek, SeekTo, PositionTick, LevelTick) or click the form's widgets, and read
 * results back from the channels, core info and form controls. sound->Advance moves output forward
 * so that a level tick has audio to read.
 */
#include "LEDMeter.h"
#include "PlaybackFixture.h"
#include "WindowControls.h"

#include <QLabel>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <cmath>

using TransportTest = PlaybackFixture;

namespace
{

// One frame of 16-bit stereo audio per value pair.
QByteArray Frames16(const std::vector<std::pair<int16_t, int16_t>>& frames)
{
    QByteArray bytes;
    for (auto [left, right] : frames) {
        // Writes each sample low byte first: -32768 (0x8000) becomes the bytes 0x00 then 0x80, and
        // & 0xFF keeps each byte to eight bits.
        bytes.append(char(left & 0xFF)).append(char((left >> 8) & 0xFF));
        bytes.append(char(right & 0xFF)).append(char((right >> 8) & 0xFF));
    }
    return bytes;
}

int Level16(const QByteArray& bytes, int channel, uint32_t limit = 1000)
{
    // Four bytes per frame, 16 bits per sample; the byte count is the whole buffer, and the
    // default limit of 1000 exceeds every buffer used here.
    return PeakLevel(reinterpret_cast<const uint8_t*>(bytes.constData()), uint32_t(bytes.size()), 4,
                     16, channel, limit);
}

} // namespace

TEST(LevelMeterReading, PeaksOfTheAudioAboutToBePlayed)
{
    const QByteArray silence = Frames16({{0, 0}, {0, 0}, {0, 0}});
    EXPECT_EQ(Level16(silence, 0), 0);
    EXPECT_EQ(Level16(silence, 1), 0);

    const QByteArray peaks = Frames16({{0, 0}, {-32768, 32767}, {100, -100}});
    // The expected readings agree with 100·√(|sample|/32768) cut to a whole number: 32768 gives
    // 100, while 32767 gives 99.99…, read as 99.
    EXPECT_EQ(Level16(peaks, 0), 100); // full-scale negative
    EXPECT_EQ(Level16(peaks, 1), 99);  // full-scale positive

    // A quarter of full scale reads 50; a deviation of 1/128 of full scale reads 8.
    EXPECT_EQ(Level16(Frames16({{8192, 0}}), 0), 50);
    // By the same rule 8192 gives 100·√(1/4) = 50, and 256 gives 100·√(1/128) ≈ 8.8, read as 8.
    EXPECT_EQ(Level16(Frames16({{256, 0}}), 0), 8);
    // Only the frames within the scan limit count.
    EXPECT_EQ(Level16(Frames16({{0, 0}, {-32768, 0}}), 0, 1), 0);

    // A peak anywhere in a longer stretch counts, on its own side only (the reading goes
    // through many frames at a time, the last few one by one).
    for (const int at : {0, 5, 16, 33, 36}) {
        std::vector<std::pair<int16_t, int16_t>> frames(37, {100, -100});
        frames[size_t(at)] = {-32768, 8192};
        // The quiet frames alone read 5, so 100 on the left and 50 on the right can only come from
        // the one loud frame, placed at the start, inside or at the end of the 37.
        EXPECT_EQ(Level16(Frames16(frames), 0), 100) << at;
        EXPECT_EQ(Level16(Frames16(frames), 1), 50) << at;
    }
    std::vector<uint8_t> quiet8(37, 130);
    quiet8[20] = 255;
    // Eight-bit mono, one byte per frame: 130 is 2 above the centre, and 255 is 127 above, giving
    // 100·√(127/128) ≈ 99.6, read as 99.
    EXPECT_EQ(PeakLevel(quiet8.data(), 37, 1, 8, 0, 100), 99);

    // 8-bit audio is unsigned around 128.
    const uint8_t mono8[] = {128, 0, 160};
    // 0 is 128 below the centre and reads full; with a count of 1 only the first byte, 128, is
    // seen, which is silence.
    EXPECT_EQ(PeakLevel(mono8, 3, 1, 8, 0, 10), 100);
    EXPECT_EQ(PeakLevel(mono8, 1, 1, 8, 0, 10), 0);
    // No audio to look at reads nothing rather than a full meter.
    EXPECT_EQ(PeakLevel(mono8, 0, 1, 8, 0, 10), 0);
}

TEST(LevelMeterReading, VolumeBarScalesTheReading)
{
    // -2500 halves the reading and -5000 silences it; 99 at -2500 reads 50, so the half is rounded
    // up, not cut.
    EXPECT_EQ(ScaledLevel(100, 0), 100);
    EXPECT_EQ(ScaledLevel(100, -2500), 50);
    EXPECT_EQ(ScaledLevel(99, -2500), 50);
    EXPECT_EQ(ScaledLevel(100, -5000), 0);
    EXPECT_EQ(ScaledLevel(0, -1000), 0);
}

TEST_F(TransportTest, TimedModeIgnoresTheButtonsAndTheProgressBar)
{
    addEntry(0, audioFile("a.wav", 1000));
    // A timed run on slot 0 makes the Play button open nothing and BeginSeek leave Seeking unset.
    core->Info(0).TimedRunning = true;
    QTest::mouseClick(form->findChild<QToolButton*>("ButtonPlay1"), Qt::LeftButton);
    EXPECT_TRUE(channel(0)->FileName().isEmpty());
    transport->BeginSeek(0);
    EXPECT_FALSE(core->Info(0).Seeking);
}

TEST_F(TransportTest, ButtonsByTagAndStopClosingTheFile)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        addEntry(1, audioFile(name, 1000));
    auto button = [&](const char* base) {
        return form->findChild<QToolButton*>(QString(base) + "11");
    };
    // Row 1 of list 1 is b.wav, so Play starts it, and Next and Pre step to c.wav and back.
    lists->SelectRow(1, 1);

    QTest::mouseClick(button("ButtonPause"), Qt::LeftButton); // nothing open: nothing
    EXPECT_TRUE(channel(1)->FileName().isEmpty());
    QTest::mouseClick(button("ButtonPlay"), Qt::LeftButton); // the selected entry starts
    EXPECT_TRUE(channel(1)->FileName().endsWith("b.wav"));
    QTest::mouseClick(button("ButtonPause"), Qt::LeftButton);
    EXPECT_EQ(channel(1)->State(), TChannelState::Paused);
    QTest::mouseClick(button("ButtonPlay"), Qt::LeftButton);
    EXPECT_EQ(channel(1)->State(), TChannelState::Playing);
    QTest::mouseClick(button("ButtonNext"), Qt::LeftButton);
    EXPECT_TRUE(channel(1)->FileName().endsWith("c.wav"));
    QTest::mouseClick(button("ButtonPre"), Qt::LeftButton);
    EXPECT_TRUE(channel(1)->FileName().endsWith("b.wav"));

    // The meter is raised first so that Stop's reset to 0 shows.
    form->Slot(1).VULeft->setPosition(70);
    QTest::mouseClick(button("ButtonStop"), Qt::LeftButton);
    EXPECT_TRUE(channel(1)->FileName().isEmpty());
    EXPECT_FALSE(core->Info(1).ManualPlaying);
    EXPECT_EQ(form->Slot(1).VULeft->position(), 0);
    EXPECT_EQ(form->Slot(1).FileName->text(), AppTitle);
    // Stop also clears manual playing and puts the slot's labels back to the title and a zero play
    // count.
    EXPECT_EQ(form->Slot(1).Repeat->text(), "播放次数:00");

    // After Stop, Play starts the selected entry from the start.
    QTest::mouseClick(button("ButtonPlay"), Qt::LeftButton);
    EXPECT_TRUE(channel(1)->FileName().endsWith("b.wav"));
    EXPECT_EQ(channel(1)->Position(), 0);
}

TEST_F(TransportTest, ReleasingTheProgressBarSeeksAndPlays)
{
    playback->StartFile(0, audioFile("four-minutes.wav", 240000));
    channel(0)->Pause();
    QSlider* bar = form->Slot(0).TrackBarPos;

    // The channel was paused above, so the end of the seek can be seen to start playing again.
    transport->BeginSeek(0);
    EXPECT_TRUE(core->Info(0).Seeking);
    bar->setValue(500);
    transport->PositionTick(); // a seeking bar is left where the operator holds it
    EXPECT_EQ(bar->value(), 500);
    // The bar counts in thousandths of the length: 240000 ms × 500/1000 = 120000 ms, the position
    // expected below.
    transport->SeekTo(0, int(std::trunc(core->Player(0).LengthMs * (bar->value() / 1000.0))));
    EXPECT_FALSE(core->Info(0).Seeking);
    EXPECT_EQ(channel(0)->State(), TChannelState::Playing);
    EXPECT_NEAR(double(channel(0)->Position()), 120000.0, 100.0);

    // Pressing the bar moves it to the pointer; releasing seeks there.
    form->show();
    // A quarter of the bar's width is about 60000 ms of 240000; the wide tolerance covers where
    // the slider maps that pixel.
    const QPoint quarter(bar->width() / 4, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, quarter);
    EXPECT_TRUE(core->Info(0).Seeking);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, quarter);
    EXPECT_FALSE(core->Info(0).Seeking);
    EXPECT_NEAR(double(channel(0)->Position()), 60000.0, 2500.0);
}

TEST_F(TransportTest, ReleaseWithoutAFileOnlyEndsTheSeek)
{
    transport->BeginSeek(1);
    transport->SeekTo(1, 0);
    EXPECT_FALSE(core->Info(1).Seeking);
    EXPECT_TRUE(channel(1)->FileName().isEmpty());
}

TEST_F(TransportTest, PositionTimerShowsElapsedTimeAndProgress)
{
    playback->StartFile(0, audioFile("long.wav", 200000));
    channel(0)->SetPosition(125000);
    core->Broadcast().Lead = 0;
    transport->PositionTick();
    // 125000 ms shows as 02:05, and with slot 0 as the broadcast lead the all-call label shows the
    // same; the bar reads 125000/200000 × 1000 = 625.
    EXPECT_EQ(form->Slot(0).Duration->text(), "02:05");
    EXPECT_EQ(kvtest::control<QLabel>(*form, "LabelCommDuration")->text(), "02:05");
    EXPECT_EQ(form->Slot(0).TrackBarPos->value(), 625);

    // Under a second long: the label counts, the bar stays.
    playback->StartFile(1, audioFile("short.wav", 800));
    form->Slot(1).TrackBarPos->setValue(7);
    transport->PositionTick();
    EXPECT_EQ(form->Slot(1).TrackBarPos->value(), 7);
    EXPECT_EQ(form->Slot(1).Duration->text(), "00:00");
}

TEST_F(TransportTest, VolumeBarsSetTheChannels)
{
    const QString a = audioFile("a.wav", 1000);
    playback->StartFile(0, a);
    form->Slot(0).Volume->setValue(-3000);
    EXPECT_EQ(channel(0)->Volume(), -3000);

    playback->StartFile(1, a);
    kvtest::control<QScrollBar>(*form, "ScrollBarCommVolume")
        ->setValue(-100); // no broadcast: nothing
    EXPECT_EQ(channel(1)->Volume(), 0);
    core->Broadcast().Active = true;
    form->SetAllCallTick(0, false);
    form->SetAllCallTick(1, true);
    kvtest::control<QScrollBar>(*form, "ScrollBarCommVolume")->setValue(-400);
    // With a broadcast active, the all-call bar sets only the ticked channel 1 and leaves channel
    // 0 at its own -3000.
    EXPECT_EQ(channel(1)->Volume(), -400);
    EXPECT_EQ(channel(0)->Volume(), -3000);
    core->Broadcast().Active = false;
}

TEST_F(TransportTest, MetersReadTheAudioAboutToBePlayed)
{
    struct Case {
        const char* what;
        uint8_t pan;
        int volume;
        QList<int> frame; // one value per channel of the file
        int left, right;
    };
    // Pan 0 keeps only the left meter, 1 only the right, and 2 both; -2500 halves both sides, with
    // 99 rounding to 50 as ScaledLevel showed; a one-channel file shows its 8192 as 50 on both.
    const Case cases[] = {
        {"silence", 2, 0, {0, 0}, 0, 0},
        {"full scale", 2, 0, {-32768, 32767}, 100, 99},
        {"left only", 0, 0, {-32768, 32767}, 100, 0},
        {"right only", 1, 0, {-32768, 32767}, 0, 99},
        {"half volume", 2, -2500, {-32768, 32767}, 50, 50},
        {"volume off", 2, -5000, {-32768, 32767}, 0, 0},
        {"one channel", 2, 0, {8192}, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core->Info(1).PanType = c.pan;
        form->Slot(1).Volume->setValue(c.volume);
        const QString file =
            waveFile(QString(c.what) + ".wav", 2000, 44100, quint16(c.frame.size()), 16, c.frame);
        playback->StartFile(1, file);
        sound->Advance(4410); // 100 ms played, no refill yet
        transport->LevelTick();
        EXPECT_EQ(form->Slot(1).VULeft->position(), c.left);
        EXPECT_EQ(form->Slot(1).VURight->position(), c.right);
    }
}

TEST_F(TransportTest, AllCallMetersFollowTheLeadPlayer)
{
    core->Broadcast().Lead = 0;
    kvtest::control<QScrollBar>(*form, "ScrollBarCommVolume")->setValue(-2500);
    core->Info(0).PanType = 1; // the all-call meters ignore the channel selection
    playback->StartFile(0, waveFile("lead.wav", 2000, 44100, 2, 16, {-32768, 0}));
    sound->Advance(4410);
    transport->LevelTick();
    // The lead file's right channel is silent, yet both all-call meters read the left peak of 100
    // halved by the -2500 all-call volume.
    EXPECT_EQ(kvtest::control<TLEDMeter>(*form, "VULeftComm")->position(), 50);
    EXPECT_EQ(kvtest::control<TLEDMeter>(*form, "VURightComm")->position(), 50);

    // A paused lead shows nothing on the page either.
    channel(0)->Pause();
    transport->LevelTick();
    EXPECT_EQ(kvtest::control<TLEDMeter>(*form, "VULeftComm")->position(), 0);
    EXPECT_EQ(kvtest::control<TLEDMeter>(*form, "VURightComm")->position(), 0);
    core->Broadcast().Lead = NoLeadPlayer;
}

TEST_F(TransportTest, MetersFallToZeroWhilePausedOrStoppedAndRiseAgain)
{
    playback->StartFile(1, waveFile("loud.wav", 3000, 44100, 2, 16, {-32768, 32767}));
    const auto meters = [this] {
        transport->LevelTick();
        return std::pair(form->Slot(1).VULeft->position(), form->Slot(1).VURight->position());
    };
    sound->Advance(4410);
    EXPECT_EQ(meters(), std::pair(100, 99));
    channel(1)->Pause();
    EXPECT_EQ(meters(), std::pair(0, 0));
    // Read twice, to show the meters stay at 0 across ticks while paused.
    EXPECT_EQ(meters(), std::pair(0, 0));
    channel(1)->Play();
    sound->Advance(4410);
    // After Play the meters read full again once more audio has been advanced.
    EXPECT_EQ(meters(), std::pair(100, 99));
    // The channel's own stop (the end of a file, a cut), not only the Stop button.
    channel(1)->Stop();
    EXPECT_EQ(meters(), std::pair(0, 0));
}
