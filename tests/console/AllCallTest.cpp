/*
 * Tests the all-call page of the console form on top of PlaybackFixture. Every ticked player plays
 * the same row of the all-call list, and the ticked player with the highest index leads. When the
 * lead's file ends, the row's mode decides what comes next, while the end of any other player's
 * file moves nothing on. The tests drive the page through its buttons, tick list, select-all box
 * and volume bar, looked up by object name, and advance playback with endOfFile. They then check
 * core->Broadcast(), each player's channel and the labels, including what is refused while a
 * broadcast runs and how each player returns after Stop.
 */
#include "AllCall.h"
#include "DmData.h"
#include "LEDMeter.h"
#include "PlaybackFixture.h"
#include "ScheduleRows.h"
#include "WindowControls.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

class AllCallTest : public PlaybackFixture
{
protected:
    void SetUp() override
    {
        PlaybackFixture::SetUp();
        // Page 1 of the tab control is the all-call page. Every test starts on it.
        allCall = &core->AllCall();
        ASSERT_TRUE(allCall);
        kvtest::control<QTabWidget>(*form, "spSkinPageControl1")->setCurrentIndex(1);
    }

    void click(QAbstractButton* button) { button->click(); }
    // The file a player's channel plays; empty when it is silent.
    QString playingFile(int player)
    {
        // Only the file name, without its directory, so expectations stay independent of the
        // temporary folders.
        return playing(player) ? QFileInfo(channel(player)->FileName()).fileName() : QString();
    }
    // The operator can tick a row only while its item carries ItemIsUserCheckable. Select-all
    // removes that flag and Stop gives it back.
    bool userCanTick(int player)
    {
        return kvtest::control<QListWidget>(*form, "CheckListBoxComm")
            ->item(player)
            ->flags()
            .testFlag(Qt::ItemIsUserCheckable);
    }
    // The state after Stop or after a Play that found nothing to play. There is no active
    // broadcast and no lead, neither player is counted in it, the caption and length are reset,
    // and the ticks can be used again.
    void expectIdle()
    {
        EXPECT_FALSE(core->Broadcast().Active);
        EXPECT_EQ(core->Broadcast().Lead, NoLeadPlayer);
        EXPECT_EQ(core->Player(0).InBroadcast + core->Player(1).InBroadcast, 0);
        EXPECT_EQ(kvtest::control<QLabel>(*form, "LabelCommFileName")->text(), AppTitle);
        EXPECT_EQ(kvtest::control<QLabel>(*form, "LabelCommTimeLen")->text(), "00:00");
        EXPECT_TRUE(kvtest::control<QListWidget>(*form, "CheckListBoxComm")->isEnabled());
        EXPECT_TRUE(kvtest::control<QCheckBox>(*form, "spSkinCheckRadioSelectAll")->isEnabled());
    }

    TAllCall* allCall = nullptr;
};

TEST_F(AllCallTest, BothTickedPlayTheSameFileAndTheSecondPlayerLeads)
{
    addEntry(AllCallList, audioFile("a.wav", 1000));
    addEntry(AllCallList, audioFile("b.wav", 1000));
    // Set before Play: each channel that joins takes this common volume, -1500, as it starts.
    kvtest::control<QScrollBar>(*form, "ScrollBarCommVolume")->setValue(-1500);

    click(kvtest::control<QToolButton>(*form, "spSkinButtonPlay"));
    EXPECT_TRUE(core->Broadcast().Active);
    // Both players are ticked, so the lead is the one at index 1.
    EXPECT_EQ(core->Broadcast().Lead, 1);
    EXPECT_EQ(playingFile(0), "a.wav");
    EXPECT_EQ(playingFile(1), "a.wav");
    // The title, as the players show it; the whole path in the tooltip.
    const QLabel* caption = kvtest::control<QLabel>(*form, "LabelCommFileName");
    EXPECT_EQ(caption->text(), "a");
    EXPECT_EQ(caption->toolTip(), lists->Paths(AllCallList)[0]);
    // The 1000 ms file is shown as whole minutes and seconds, 00:01.
    EXPECT_EQ(kvtest::control<QLabel>(*form, "LabelCommTimeLen")->text(), "00:01");
    EXPECT_EQ(channel(0)->Volume(), -1500);
    EXPECT_FALSE(kvtest::control<QListWidget>(*form, "CheckListBoxComm")->isEnabled());
    EXPECT_FALSE(kvtest::control<QCheckBox>(*form, "spSkinCheckRadioSelectAll")->isEnabled());

    // The common volume reaches every player that takes part.
    kvtest::control<QScrollBar>(*form, "ScrollBarCommVolume")->setValue(-700);
    EXPECT_EQ(channel(0)->Volume(), -700);
    EXPECT_EQ(channel(1)->Volume(), -700);

    // Player 1's end is not the lead's: nothing moves on.
    endOfFile(0);
    EXPECT_EQ(playingFile(1), "a.wav");
    EXPECT_EQ(lists->SelectedRow(AllCallList), 0);

    // Only the lead's end moves the selection from row 0 to row 1 and starts b.wav on both
    // players.
    endOfFile(1);
    EXPECT_EQ(playingFile(0), "b.wav");
    EXPECT_EQ(playingFile(1), "b.wav");
    EXPECT_EQ(lists->SelectedRow(AllCallList), 1);
    EXPECT_EQ(core->Broadcast().File, lists->Paths(AllCallList)[1]);

    // Previous and Next step both players together; Previous wraps to the last row.
    click(kvtest::control<QToolButton>(*form, "spSkinButtonPre"));
    EXPECT_EQ(playingFile(0), "a.wav");
    click(kvtest::control<QToolButton>(*form, "spSkinButtonPre"));
    EXPECT_EQ(playingFile(1), "b.wav");
    // Next from the last row wraps to row 0, as Previous wraps from row 0 to the last row.
    click(kvtest::control<QToolButton>(*form, "spSkinButtonNext"));
    EXPECT_EQ(playingFile(0), "a.wav");
    EXPECT_EQ(playingFile(1), "a.wav");

    // Pause holds both channels in Paused, and Play then continues the same file on both.
    click(kvtest::control<QToolButton>(*form, "spSkinButtonPause"));
    EXPECT_EQ(channel(0)->State(), TChannelState::Paused);
    EXPECT_EQ(channel(1)->State(), TChannelState::Paused);
    click(kvtest::control<QToolButton>(*form, "spSkinButtonPlay"));
    EXPECT_EQ(playingFile(0), "a.wav");
    EXPECT_EQ(playingFile(1), "a.wav");

    click(kvtest::control<QToolButton>(*form, "spSkinButtonStop"));
    expectIdle();
    EXPECT_EQ(playingFile(0), "");
    EXPECT_EQ(playingFile(1), "");
}

TEST_F(AllCallTest, OnlyTheTickedPlayerTakesPartAndTheOtherPlaysOn)
{
    addEntry(1, audioFile("own.wav", 5000));
    playback->NextInManualList(1, true);
    addEntry(AllCallList, audioFile("a.wav", 1000));
    // With index 1 unticked, index 0 is the only ticked player and so the lead. Index 1 keeps its
    // own manual file and is not counted in the broadcast.
    form->SetAllCallTick(1, false);

    click(kvtest::control<QToolButton>(*form, "spSkinButtonPlay"));
    EXPECT_EQ(core->Broadcast().Lead, 0);
    EXPECT_EQ(playingFile(0), "a.wav");
    EXPECT_EQ(playingFile(1), "own.wav");
    EXPECT_EQ(core->Player(1).InBroadcast, 0);

    // The lead's end (a single row in mode 0) starts the row again on player 1 only.
    endOfFile(0);
    EXPECT_EQ(playingFile(0), "a.wav");
    EXPECT_EQ(playingFile(1), "own.wav");

    click(kvtest::control<QToolButton>(*form, "spSkinButtonStop"));
    expectIdle();
    EXPECT_EQ(playingFile(1), "own.wav");
    // Player 1 was idle: it is idle again, without the broadcast's file.
    EXPECT_TRUE(channel(0)->FileName().isEmpty());
    EXPECT_EQ(form->Slot(0).FileName->text(), AppTitle);
    // After Stop both players are ticked again, index 1 included, though it was unticked before
    // Play.
    EXPECT_TRUE(form->AllCallTicked(0));
    EXPECT_TRUE(form->AllCallTicked(1));
}

TEST_F(AllCallTest, SelectAllTicksEveryPlayerAndFreezesTheTicksUntilStop)
{
    addEntry(AllCallList, audioFile("a.wav", 1000));
    form->SetAllCallTick(0, false);
    form->SetAllCallTick(1, false);

    // Select-all ticks both players and locks both rows.
    click(kvtest::control<QCheckBox>(*form, "spSkinCheckRadioSelectAll"));
    EXPECT_TRUE(form->AllCallTicked(0) && form->AllCallTicked(1));
    EXPECT_FALSE(userCanTick(0) || userCanTick(1));

    click(kvtest::control<QToolButton>(*form, "spSkinButtonPlay"));
    EXPECT_EQ(playingFile(0), "a.wav");
    EXPECT_EQ(playingFile(1), "a.wav");

    click(kvtest::control<QToolButton>(*form, "spSkinButtonStop"));
    // Stop clears the select-all box and unlocks the rows but leaves the ticks as they were.
    EXPECT_FALSE(kvtest::control<QCheckBox>(*form, "spSkinCheckRadioSelectAll")->isChecked());
    EXPECT_TRUE(userCanTick(0) && userCanTick(1));

    // Unticking the box lets the ticks be changed again and keeps them.
    click(kvtest::control<QCheckBox>(*form, "spSkinCheckRadioSelectAll"));
    click(kvtest::control<QCheckBox>(*form, "spSkinCheckRadioSelectAll"));
    EXPECT_TRUE(userCanTick(0) && userCanTick(1));
    EXPECT_TRUE(form->AllCallTicked(0) && form->AllCallTicked(1));
}

TEST_F(AllCallTest, TheEndOfTheLeadsFileFollowsTheRowsMode)
{
    struct Case {
        int mode;
        bool random;
        QString next; // what both players play after the first file; empty: stopped
    };
    // Mode 0 goes on to row 1, mode 1 repeats row 0, and mode 2 stops the broadcast. With the
    // random box checked, mode 2 still goes on, with some file.
    const Case cases[] = {
        {0, false, "b.wav"},
        {1, false, "a.wav"},
        {2, false, ""},
        {2, true, "*"}, // the random box overrides the row's mode: the broadcast goes on
    };
    const QString a = audioFile("a.wav", 1000);
    const QString b = audioFile("b.wav", 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The list is rebuilt each case, so row 0 is a.wav with the case's mode and row 1 is
        // b.wav.
        lists->Clear(AllCallList);
        addEntry(AllCallList, a, c.mode);
        addEntry(AllCallList, b);
        kvtest::control<QCheckBox>(*form, "CheckBoxRandomComm")->setChecked(c.random);
        lists->SelectRow(AllCallList, 0);

        allCall->Play();
        ASSERT_EQ(playingFile(1), "a.wav");
        // Round 0 always runs. A second round runs only for mode 1, so the repeat must happen
        // twice.
        for (int round = 0; round < 2 && (round == 0 || c.mode == 1); ++round) {
            // Both players are ticked, so index 1 is the lead whose end counts.
            endOfFile(1);
            if (c.next.isEmpty()) {
                expectIdle();
                EXPECT_EQ(playingFile(0), "");
                EXPECT_EQ(playingFile(1), "");
            } else {
                EXPECT_TRUE(core->Broadcast().Active);
                EXPECT_EQ(playingFile(0), playingFile(1));
                if (c.next != "*")
                    EXPECT_EQ(playingFile(1), c.next);
                else
                    EXPECT_FALSE(playingFile(1).isEmpty());
            }
        }
        // Stop between cases, even where the broadcast already stopped, so each case starts idle.
        allCall->Stop();
    }
}

TEST_F(AllCallTest, PageAndStateChangesAreRefusedWhileTheBroadcastRuns)
{
    addEntry(AllCallList, audioFile("a.wav", 5000));
    click(kvtest::control<QToolButton>(*form, "spSkinButtonPlay"));
    ASSERT_TRUE(core->Broadcast().Active);

    QTabBar* tabs = kvtest::control<QTabWidget>(*form, "spSkinPageControl1")->tabBar();
    // A click on tab 0 and a direct setCurrentIndex both leave page 1 shown, and each shows the
    // page message. Triggering the run item then refuses the state change, so timed mode does not
    // start.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    EXPECT_EQ(kvtest::control<QTabWidget>(*form, "spSkinPageControl1")->currentIndex(), 1);
    kvtest::control<QTabWidget>(*form, "spSkinPageControl1")
        ->setCurrentIndex(0); // keys, wheel: any other way
    EXPECT_EQ(kvtest::control<QTabWidget>(*form, "spSkinPageControl1")->currentIndex(), 1);

    kvtest::runItem(*form, 0, 0)->trigger();
    EXPECT_FALSE(core->Info(0).TimedRunning);

    ASSERT_EQ(operatorAnswers.messages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(operatorAnswers.messages[i].icon, MsgIcon::Information);
        EXPECT_EQ(operatorAnswers.messages[i].title, form->windowTitle());
    }
    EXPECT_EQ(operatorAnswers.messages[0].text, "请停止全呼广播,才能改变属性页!");
    EXPECT_EQ(operatorAnswers.messages[1].text, "请停止全呼广播,才能改变属性页!");
    EXPECT_EQ(operatorAnswers.messages[2].text, "请停止全呼广播,才能改变状态!");
    // The designer and the settings ask the same.
    EXPECT_TRUE(form->RefuseWhileBroadcast());
    EXPECT_EQ(operatorAnswers.messages.size(), 4);

    click(kvtest::control<QToolButton>(*form, "spSkinButtonStop"));
    // After Stop nothing is refused, the tab click changes the page and no further message
    // appears.
    EXPECT_FALSE(form->RefuseWhileBroadcast());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    EXPECT_EQ(kvtest::control<QTabWidget>(*form, "spSkinPageControl1")->currentIndex(), 0);
    EXPECT_EQ(operatorAnswers.messages.size(), 4);
}

TEST_F(AllCallTest, AManualPlayerPlaysItsEntryAgainFromTheStartAfterStop)
{
    // Row 1, a 5000 ms file, is started by hand and run for four timer intervals, so its position
    // passes 1000 ms before the broadcast takes the player.
    addEntry(0, audioFile("m0.wav", 1000));
    addEntry(0, audioFile("m1.wav", 5000));
    lists->SelectRow(0, 1);
    playback->NextInManualList(0, true);
    for (int i = 0; i < 4; ++i)
        advance(TcbDSMixerChannel::TimerInterval, 0);
    ASSERT_GT(channel(0)->Position(), 1000);
    addEntry(AllCallList, audioFile("a.wav", 1000));

    QTest::keyClick(lists->View(AllCallList), Qt::Key_Return); // Enter starts the broadcast
    ASSERT_EQ(playingFile(0), "a.wav");
    lists->SelectRow(0, 0); // the operator looks elsewhere in the list meanwhile

    click(kvtest::control<QToolButton>(*form, "spSkinButtonStop"));
    // Stop returns player 0 to the row it played before the broadcast, not the row selected
    // meanwhile. The file starts again from under 100 ms, in manual playing.
    EXPECT_EQ(playingFile(0), "m1.wav");
    EXPECT_LT(channel(0)->Position(), 100);
    EXPECT_EQ(lists->SelectedRow(0), 1);
    EXPECT_TRUE(core->Info(0).ManualPlaying);
    EXPECT_EQ(form->Slot(0).FileName->text(), "m1");
}

TEST_F(AllCallTest, PlayWithAnEmptyListLeavesEverythingIdle)
{
    addEntry(1, audioFile("own.wav", 5000));
    playback->NextInManualList(1, true);

    // Play with an empty all-call list changes nothing: player 1 plays on and the ticks stay as
    // they were.
    click(kvtest::control<QToolButton>(*form, "spSkinButtonPlay"));
    expectIdle();
    EXPECT_EQ(playingFile(0), "");
    EXPECT_EQ(playingFile(1), "own.wav");
    EXPECT_TRUE(form->AllCallTicked(0) && form->AllCallTicked(1));
}

TEST_F(AllCallTest, TheClockLeavesATimedPlayerThatTakesPartAlone)
{
    SetupDataFolder(DataDir());
    app->Data = std::make_unique<TDM>();
    const QString data = DataDir();
    // Two events of the day library for the player at index 1, E1 from 10:00:05 to 10:30:00 and E2
    // from 10:50:00 to 11:00:00, each with one file of 60 seconds.
    kvtest::addEvent(data, "E1", "早操", "10:00:05", "10:30:00");
    kvtest::addFile(data, "E1", "0001", audioFile("bell.wav", 60000));
    kvtest::addEntry(data, "DAY00", "E1", 1, "00");
    kvtest::addEvent(data, "E2", "午间", "10:50:00", "11:00:00");
    kvtest::addFile(data, "E2", "0001", audioFile("noon.wav", 60000));
    kvtest::addEntry(data, "DAY00", "E2", 1, "00");
    // Fixes the clock at the given time plus 4 ms on 5 March 2026, then runs one schedule tick.
    const auto tickAt = [this](int h, int m, int s) {
        Clock::setFixed(QDateTime(QDate(2026, 3, 5), QTime(h, m, s, 4)));
        clock->Tick();
    };

    // The run item enters timed mode for index 1 and loads its two events. A timed player starts
    // unticked, so it is ticked by hand to join the broadcast.
    kvtest::runItem(*form, 0, 1)->trigger();
    ASSERT_EQ(form->Slot(1).EventList->topLevelItemCount(), 2);
    EXPECT_FALSE(form->AllCallTicked(1));
    form->SetAllCallTick(1, true);
    addEntry(AllCallList, audioFile("a.wav", 60000));
    click(kvtest::control<QToolButton>(*form, "spSkinButtonPlay"));
    ASSERT_EQ(playingFile(1), "a.wav");

    // Neither an event's start nor a time outside every event takes the player away from the
    // broadcast while it runs.
    tickAt(10, 0, 5); // the event's start
    EXPECT_EQ(playingFile(1), "a.wav");
    tickAt(10, 40, 0); // outside every event
    EXPECT_EQ(playingFile(1), "a.wav");

    // At 10:40 after Stop, index 1 is silent but still timed, with both events kept. It is
    // unticked again, while index 0 stays ticked.
    click(kvtest::control<QToolButton>(*form, "spSkinButtonStop"));
    EXPECT_EQ(playingFile(1), "");
    EXPECT_TRUE(core->Info(1).TimedRunning);
    EXPECT_FALSE(form->AllCallTicked(1));
    EXPECT_TRUE(form->AllCallTicked(0));
    EXPECT_EQ(form->Slot(1).EventList->topLevelItemCount(), 2);
    EXPECT_TRUE(kvtest::runItem(*form, 0, 1)->isChecked());
    tickAt(10, 50, 0);
    // At 10:50 the clock starts E2's file on the player that left the broadcast.
    EXPECT_EQ(playingFile(1), "noon.wav");
}
