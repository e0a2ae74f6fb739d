// The all-call broadcast heard on a real sound server: the main window in this process,
// player 1 on card1 and player 2 on card2, each sink's monitor recorded.
#include "AllCall.h"
#include "AudioAnalysis.h"
#include "Clock.h"
#include "CommUtils.h"
#include "ConsoleCore.h"
#include "MainUnit.h"
#include "MonitorRecorder.h"
#include "Playback.h"
#include "Playlists.h"
#include "SoundFiles.h"
#include "SoundServerFixture.h"
#include "TestSupport.h"
#include "cbDSMixer.h"
#include "cbDSMixerChannel.h"
#include "sound/PulseSoundOutput.h"
#include "sound/SoundSystem.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>

namespace
{

// What a recording carries, 100 ms at a time: 'A' the all-call tone, 'M' the manual
// list's tone, '-' silence, '?' anything else. A window where the sound starts or stops
// is '?': its crossings per second would pass for a lower tone.
QString Timeline(const QByteArray& recording)
{
    const auto left = kvtest::SplitStereo(recording).Left;
    const size_t window = 4410, block = 441;
    QString line;
    for (size_t start = 0; start + window <= left.size(); start += window) {
        const std::vector<int16_t> part(left.begin() + long(start),
                                        left.begin() + long(start + window));
        int quietest = 1 << 16;
        for (size_t b = 0; b < window; b += block)
            quietest = std::min(
                quietest, kvtest::Peak({part.begin() + long(b), part.begin() + long(b + block)}));
        const double f = kvtest::ToneFrequency(part);
        if (kvtest::Peak(part) < 300)
            line += '-';
        else if (quietest < 8000)
            line += '?';
        else if (std::abs(f - 440) < 15)
            line += 'A';
        else if (std::abs(f - 660) < 15)
            line += 'M';
        else
            line += '?';
    }
    return line;
}

class AllCallSound : public SoundServerFixture
{
protected:
    void SetUp() override
    {
        SoundServerFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        form = std::make_unique<TCardMainForm>();
    }
    void TearDown() override
    {
        form.reset();
        SoundServerFixture::TearDown();
    }

    std::unique_ptr<TCardMainForm> form;
};

} // namespace

TEST_F(AllCallSound, BothCardsPlayTheBroadcastAtOnceAndThenGoBackToTheirOwnState)
{
    const QString own = programDir.path() + "/own660.wav";
    const QString common = programDir.path() + "/allcall440.wav";
    // 16-bit mono 44.1 kHz sines at half scale.
    ASSERT_TRUE(kvtest::writeTone(own, {}, 660, 16384, 10000));
    ASSERT_TRUE(kvtest::writeTone(common, {}, 440, 16384, 10000));
    TPlaylists& lists = form->Playlists();
    ASSERT_TRUE(lists.AddFile(0, own));
    ASSERT_TRUE(lists.AddFile(AllCallList, common));
    TPlayback* playback = &form->Core().Playback();
    ASSERT_TRUE(form->AllCallTicked(0) && form->AllCallTicked(1));

    kvtest::MonitorRecorder card1("card1"), card2("card2");
    ASSERT_TRUE(card1.recording() && card2.recording());
    QTest::qWait(200);
    // Player 1 plays its manual list; player 2 is idle.
    playback->NextInManualList(0, true);
    QTest::qWait(1200);

    form->spSkinButtonPlay->click();
    EXPECT_TRUE(form->Core().BroadcastActive());
    QTest::qWait(1500);
    EXPECT_EQ(form->Core().Channel(0)->State(), TChannelState::Playing);
    EXPECT_EQ(form->Core().Channel(1)->State(), TChannelState::Playing);

    form->spSkinButtonStop->click();
    QTest::qWait(1200);
    EXPECT_FALSE(form->Core().BroadcastActive());
    EXPECT_EQ(form->Core().Channel(0)->FileName(), own);
    EXPECT_EQ(form->Core().Channel(0)->State(), TChannelState::Playing);
    EXPECT_TRUE(form->Core().Info(0).ManualPlaying);
    EXPECT_TRUE(form->Core().Channel(1)->FileName().isEmpty());
    playback->StopAndClose(0);
    QTest::qWait(200);

    const QString heard1 = Timeline(card1.stop());
    const QString heard2 = Timeline(card2.stop());
    SCOPED_TRACE(qPrintable("card1 " + heard1 + "\ncard2 " + heard2));
    // card1: its own tone, the broadcast, its own tone again; card2: only the broadcast.
    const int a1 = int(heard1.indexOf('A')), a2 = int(heard2.indexOf('A'));
    ASSERT_GE(a1, 0);
    ASSERT_GE(a2, 0);
    const int end1 = int(heard1.lastIndexOf('A')), end2 = int(heard2.lastIndexOf('A'));
    EXPECT_GE(heard1.left(a1).count('M'), 8);
    EXPECT_GE(heard1.mid(end1).count('M'), 8);
    EXPECT_EQ(heard2.left(a2).count('M') + heard2.left(a2).count('A'), 0);
    EXPECT_EQ(heard2.mid(end2 + 1).count('A') + heard2.mid(end2 + 1).count('M'), 0);
    EXPECT_GE(heard2.mid(end2 + 1).count('-'), 8);
    // The broadcast is whole on both cards, as long on each and starting together (the
    // two recordings start a few milliseconds apart).
    EXPECT_EQ(heard1.mid(a1, end1 - a1 + 1).count('A'), end1 - a1 + 1);
    EXPECT_EQ(heard2.mid(a2, end2 - a2 + 1).count('A'), end2 - a2 + 1);
    EXPECT_GE(end2 - a2 + 1, 13);
    // A sanitized build runs several times slower: its run gives the timing some windows
    // more (KV_TIMING_SLACK), as it looks for races, not for timing.
    const int slack = qEnvironmentVariableIntValue("KV_TIMING_SLACK");
    EXPECT_LE(std::abs((end1 - a1) - (end2 - a2)), 1 + slack);
    EXPECT_LE(std::abs(a1 - a2), 2 + slack);
}
