/*
 * Drives the offscreen console's playback through the fixture's manual sound clock and checks
 * which file each player's channel takes next and what its panel shows. Each test starts a file
 * through TPlayback, then calls endOfFile to run the channel to its end. The channel's end handler
 * then picks the next file or stops, and the test reads the channel state and the slot labels of
 * the form. The cases cover timed event files, manual lists with their entry modes, the random
 * box, previous and next wrapping round, removed and unopenable files, pan and volume, the
 * all-call broadcast, and the sound and schedule-server warnings.
 */
#include "PlaybackFixture.h"
#include "WindowControls.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>
#include <QSet>

using PlaybackTest = PlaybackFixture;

namespace
{
// Compares only the bare file name, so the expectations do not have to carry the program folder
// path that audioFile puts in front of every file.
QString fileOf(TcbDSMixerChannel* channel)
{
    return QFileInfo(channel->FileName()).fileName();
}
} // namespace

// File a has play times 3 and file b has 0. The repeat label counts down 03, 02, 01 as a replays.
// Then b plays once and shows 01. After b, the in-order-once mode leaves the player stopped.
TEST_F(PlaybackTest, TimedFileRepeatsByItsPlayTimesAndAZeroPlaysOnce)
{
    TPlayerInformation& info = core->Info(0);
    info.TimedRunning = true;
    info.Event.EventName = "早操";
    info.Event.Volume = 60;
    info.Event.PlayMode = TPlayMode::InOrderOnce;
    // The third argument is the play times, so a should sound three times in a row.
    EventFileAdd(info, audioFile("a.wav", 1000), 3);
    EventFileAdd(info, audioFile("b.wav", 1000), 0);

    playback->PlayNextEventFile(0);
    EXPECT_EQ(fileOf(channel(0)), "a.wav");
    EXPECT_EQ(form->Slot(0).FileName->text(), "[早操] a");
    // The event volume of 60 must reach the panel slider and the channel as the same value, -2000.
    EXPECT_EQ(form->Slot(0).Volume->value(), -2000);
    EXPECT_EQ(channel(0)->Volume(), -2000);
    // A 1000 ms file shows as 00:01, in minutes and seconds.
    EXPECT_EQ(form->Slot(0).TimeLen->text(), "00:01");
    // The first label is read before any end, so after the two replays the list holds three
    // labels.
    QStringList counts = {repeatText(0)};
    for (int i = 0; i < 2; ++i) {
        endOfFile(0);
        EXPECT_TRUE(playing(0));
        EXPECT_EQ(fileOf(channel(0)), "a.wav");
        counts << repeatText(0);
    }
    EXPECT_EQ(counts, QStringList({"播放次数:03", "播放次数:02", "播放次数:01"}));

    // This third end uses up a's play times, so playback moves on to b.
    endOfFile(0);
    EXPECT_EQ(fileOf(channel(0)), "b.wav");
    EXPECT_EQ(repeatText(0), "播放次数:01");
    EXPECT_TRUE(playing(0));

    // Play mode 0: every file has been played once; the player stays silent.
    endOfFile(0);
    EXPECT_FALSE(playing(0));
    // Once both files are done, the event's file list is left empty.
    EXPECT_TRUE(info.FileList.isEmpty());
}

// Each case resets player 1, loads the files f0, f1 and so on, and records the file playing after
// each end. An empty string records that the player was silent at that point.
TEST_F(PlaybackTest, EventPlayModesChooseTheNextFile)
{
    struct Case {
        TPlayMode mode;
        int files;
        QStringList expected; // files started, in order; empty text: silent
    };
    const Case cases[] = {
        {TPlayMode::InOrderOnce, 3, {"f0.wav", "f1.wav", "f2.wav", ""}},
        {TPlayMode::InOrderRepeating, 1, {"f0.wav", "f0.wav", "f0.wav", "f0.wav"}},
        {TPlayMode::InOrderRepeating, 2, {"f0.wav", "f1.wav", "f0.wav", "f1.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        TPlayerInformation& info = core->Info(1);
        // Both the event's files and the channel's file from the previous case are reset before
        // the next case starts.
        EventFileClear(info);
        channel(1)->Open(QString());
        info.TimedRunning = true;
        info.Event.PlayMode = c.mode;
        for (int i = 0; i < c.files; ++i)
            EventFileAdd(info, audioFile(QString("f%1.wav").arg(i), 1000), 1);
        playback->PlayNextEventFile(1);
        QStringList started = {fileOf(channel(1))};
        // The loop starts at 1 because the first entry of started comes from the start itself, not
        // from an end.
        for (int i = 1; i < c.expected.size(); ++i) {
            endOfFile(1);
            started << (playing(1) ? fileOf(channel(1)) : QString());
        }
        EXPECT_EQ(started, c.expected);
    }
}

// In random repeating mode the player must keep sounding through 30 ends and may pick only the
// event's files. It must not use the list up, and across 31 picks it must hear more than one file.
TEST_F(PlaybackTest, RandomEventModeKeepsPlayingFilesOfTheEvent)
{
    TPlayerInformation& info = core->Info(0);
    info.TimedRunning = true;
    info.Event.PlayMode = TPlayMode::RandomRepeating;
    for (const char* name : {"r0.wav", "r1.wav", "r2.wav"})
        EventFileAdd(info, audioFile(name, 1000), 1);
    playback->PlayNextEventFile(0);
    QSet<QString> heard = {fileOf(channel(0))};
    for (int i = 0; i < 30; ++i) {
        endOfFile(0);
        ASSERT_TRUE(playing(0));
        heard.insert(fileOf(channel(0)));
    }
    // Unlike in-order-once, random repeating leaves all three files in the event list.
    EXPECT_EQ(info.FileList.size(), 3);
    // Requiring more than one distinct file catches a random pick that never changes.
    EXPECT_GT(heard.size(), 1);
    // QSet::contains with a set argument is true when heard is a subset of the three names.
    EXPECT_TRUE(QSet<QString>({"r0.wav", "r1.wav", "r2.wav"}).contains(heard));
}

// Entry modes 0, 1 and 2 behave as normal (on to the next row), cycle (the same row again) and
// breakpoint (stop without starting the next row). Starting row 2 by hand is what gets the player
// out of b's cycle.
TEST_F(PlaybackTest, ManualEntryModesAndTheBreakpoint)
{
    addEntry(0, audioFile("a.wav", 1000), 0);
    addEntry(0, audioFile("b.wav", 1000), 1);
    addEntry(0, audioFile("c.wav", 1000), 2);
    addEntry(0, audioFile("d.wav", 1000), 0);

    // Nothing is selected yet, and the expectation is that the list starts at its first row, a.
    playback->NextInManualList(0, true);
    EXPECT_EQ(fileOf(channel(0)), "a.wav");
    EXPECT_TRUE(core->Info(0).ManualPlaying);
    // CurrentFile holds the full path as stored in the list, not the bare name that fileOf
    // returns.
    EXPECT_EQ(core->Info(0).CurrentFile, lists->Paths(0)[0]);
    EXPECT_EQ(repeatText(0), "播放次数:01");

    endOfFile(0); // normal: on to b
    EXPECT_EQ(fileOf(channel(0)), "b.wav");
    endOfFile(0); // cycle: b again
    EXPECT_EQ(fileOf(channel(0)), "b.wav");
    EXPECT_TRUE(playing(0));
    // Selecting row 2 and starting again is the only way out of b's cycle in this test.
    lists->SelectRow(0, 2);
    playback->NextInManualList(0, true);
    EXPECT_EQ(fileOf(channel(0)), "c.wav");

    endOfFile(0); // breakpoint: the player stops, d is not started
    EXPECT_FALSE(playing(0));
    EXPECT_EQ(fileOf(channel(0)), "c.wav");
    EXPECT_FALSE(core->Info(0).ManualPlaying);
    // After a breakpoint the panel goes back to idle: the application title, a count of 00 and a
    // length of 00:00. The selection stays on c's row.
    EXPECT_EQ(form->Slot(0).FileName->text(), AppTitle);
    EXPECT_EQ(repeatText(0), "播放次数:00");
    EXPECT_EQ(form->Slot(0).TimeLen->text(), "00:00");
    EXPECT_EQ(lists->SelectedRow(0), 2);
}

// With the random box checked, breakpoint entries do not stop the player. Each of 30 ends in a row
// must start another file.
TEST_F(PlaybackTest, RandomBoxIgnoresEntryModes)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        addEntry(0, audioFile(name, 1000), 2);
    // Checking the slot's Random box is all it takes; the test makes no separate call into the
    // playback.
    form->Slot(0).Random->setChecked(true);
    playback->NextInManualList(0, true);
    QSet<QString> heard;
    for (int i = 0; i < 30; ++i) {
        endOfFile(0);
        ASSERT_TRUE(playing(0)) << "stopped after " << i << " files";
        heard.insert(fileOf(channel(0)));
    }
    EXPECT_GT(heard.size(), 1);
}

// Previous on a list with nothing selected first takes row 0, then steps back past it and wraps to
// the last row. Next from the last row wraps back to the first.
TEST_F(PlaybackTest, PreviousAndNextWrapAround)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        addEntry(1, audioFile(name, 1000));
    playback->PreviousInManualList(1); // nothing selected: the first, so the last plays
    EXPECT_EQ(fileOf(channel(1)), "c.wav");
    EXPECT_EQ(lists->SelectedRow(1), 2);
    playback->NextInManualList(1, false);
    EXPECT_EQ(fileOf(channel(1)), "a.wav");
    playback->PreviousInManualList(1);
    EXPECT_EQ(fileOf(channel(1)), "c.wav");
}

// Removing the row of the playing file does not cut b off. The player stops at b's end instead of
// going on to c.
TEST_F(PlaybackTest, RemovedPlayingEntryStopsThePlayerAtItsEnd)
{
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        addEntry(0, audioFile(name, 1000));
    lists->SelectRow(0, 1);
    playback->NextInManualList(0, true);
    EXPECT_EQ(fileOf(channel(0)), "b.wav");
    lists->RemoveRow(0, 1);

    endOfFile(0);
    EXPECT_FALSE(playing(0));
    EXPECT_FALSE(core->Info(0).ManualPlaying);
    EXPECT_EQ(form->Slot(0).FileName->text(), AppTitle);
}

// An empty manual list starts nothing. A player in timed mode ignores manual next and previous,
// even when its list holds a file.
TEST_F(PlaybackTest, EmptyManualListAndTimedModeStartNothing)
{
    playback->NextInManualList(0, true);
    EXPECT_TRUE(channel(0)->FileName().isEmpty());
    EXPECT_FALSE(core->Info(0).ManualPlaying);

    addEntry(1, audioFile("a.wav", 1000));
    core->Info(1).TimedRunning = true;
    playback->NextInManualList(1, true);
    playback->PreviousInManualList(1);
    EXPECT_TRUE(channel(1)->FileName().isEmpty());
}

// An unopenable file still updates the panel name and the count. It also replaces good.wav,
// leaving the channel with no file and stopped. A path that does not exist leaves the panel
// showing broken.
TEST_F(PlaybackTest, StartingAFileThatCannotBeOpenedEndsSilently)
{
    const QString broken = programDir.path() + "/broken.mp3";
    // writeNotAudio gives a file that exists but is not audio. gone.wav, by contrast, is never
    // written at all.
    ASSERT_TRUE(kvtest::writeNotAudio(broken));
    playback->StartFile(0, audioFile("good.wav", 1000));
    ASSERT_TRUE(playing(0));

    playback->StartFile(0, broken);
    EXPECT_EQ(form->Slot(0).FileName->text(), "broken");
    EXPECT_EQ(repeatText(0), "播放次数:01");
    EXPECT_TRUE(channel(0)->FileName().isEmpty());
    EXPECT_FALSE(playing(0));

    // A file that is gone changes nothing.
    playback->StartFile(0, programDir.path() + "/gone.wav");
    EXPECT_EQ(form->Slot(0).FileName->text(), "broken");
}

// PanType 1 is expected to set the channel's pan to 10000. The slider value set before the start
// becomes the channel volume. 61000 ms shows as 01:01.
TEST_F(PlaybackTest, ChannelSelectionAndVolumeOfAStartedFile)
{
    core->Info(1).PanType = 1;
    form->Slot(1).Volume->setValue(-1200);
    playback->StartFile(1, audioFile("a.wav", 61000));
    EXPECT_EQ(channel(1)->Pan(), 10000);
    EXPECT_EQ(channel(1)->Volume(), -1200);
    EXPECT_EQ(form->Slot(1).TimeLen->text(), "01:01");
    EXPECT_EQ(form->Slot(1).FileName->text(), "a");
}

// StartFile loads broadcast players but does not start them, so the test plays them by hand. Only
// ends on the lead, player 1, call AllCallFileEnded with an entry mode. The mode is 1 from the
// all-call row, 0 while the random box is checked, and 2 once the row is removed.
TEST_F(PlaybackTest, AllCallPlayersWaitForTheBroadcastAndOnlyTheLeadMovesItOn)
{
    QList<int> ended;
    playback->AllCallFileEnded = [&](TEntryMode mode) { ended << int(mode); };
    const QString a = audioFile("a.wav", 1000);
    addEntry(AllCallList, a, 1);
    core->Broadcast().File = a;
    core->Player(0).InBroadcast = core->Player(1).InBroadcast = true;
    core->Broadcast().Lead = 1;
    // The all-call volume scroll bar sets the volume of the broadcast channels, as the -700 on
    // channel 0 shows.
    kvtest::control<QScrollBar>(*form, "ScrollBarCommVolume")->setValue(-700);

    playback->StartFile(0, a);
    playback->StartFile(1, a);
    EXPECT_FALSE(playing(0));
    EXPECT_FALSE(playing(1));
    EXPECT_EQ(channel(0)->Volume(), -700);
    // The length goes to the all-call panel label, not to the slot.
    EXPECT_EQ(kvtest::control<QLabel>(*form, "LabelCommTimeLen")->text(), "00:01");

    // The broadcast plays the channels itself.
    channel(0)->Play();
    endOfFile(0); // not the lead
    EXPECT_TRUE(ended.isEmpty());
    channel(1)->Play();
    endOfFile(1);
    kvtest::control<QCheckBox>(*form, "CheckBoxRandomComm")->setChecked(true);
    channel(1)->Play();
    endOfFile(1);
    kvtest::control<QCheckBox>(*form, "CheckBoxRandomComm")->setChecked(false);
    lists->RemoveRow(AllCallList, 0);
    channel(1)->Play();
    endOfFile(1);
    EXPECT_EQ(ended, QList<int>({1, 0, 2}));
}

// While the sound server does not answer, CheckSound must show every slot's warning with the same
// text. Once the server answers again, CheckSound must hide all of them.
TEST_F(PlaybackTest, APanelShowsWhyItsPlayerCannotSound)
{
    form->resize(800, 600);
    sound->SetAnswering(false);
    core->CheckSound();
    for (int p = 0; p < PlayerCount; ++p) {
        EXPECT_FALSE(form->Slot(p).SoundWarning->isHidden()) << p;
        EXPECT_EQ(form->Slot(p).SoundWarning->text(), "声音服务器未响应,等待中");
    }
    // If KV_SCREENSHOT_DIR is set, the test saves a picture of the window with the warnings shown.
    // The resize above gives that picture a fixed size.
    if (const QString dir = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !dir.isEmpty())
        form->grab().save(dir + "/sound-warning.png");
    sound->SetAnswering(true);
    core->CheckSound();
    for (int p = 0; p < PlayerCount; ++p)
        EXPECT_TRUE(form->Slot(p).SoundWarning->isHidden()) << p;
}

// The lost and back signals of the schedule server show and hide the status bar warning. The
// reason given with the lost signal becomes the warning's tool tip.
TEST_F(PlaybackTest, TheStatusBarShowsWhileTheSchedulesServerIsAway)
{
    QLabel* warning = kvtest::control<QLabel>(*form, "LabelServerWarning");
    EXPECT_TRUE(warning->isHidden());
    emit core->scheduleServerLost("connection refused");
    EXPECT_FALSE(warning->isHidden());
    EXPECT_EQ(warning->text(), "日程服务器断开,按已读取的日程播放");
    EXPECT_EQ(warning->toolTip(), "connection refused");
    emit core->scheduleServerBack();
    EXPECT_TRUE(warning->isHidden());
}
