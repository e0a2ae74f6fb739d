// The settings reaching the running console after OK, and the refusal during an
// all-call broadcast.
#include "SettingsCall.h"
#include "DialogDriver.h"
#include "PlaybackFixture.h"
#include "SetParamsUnit.h"
#include "WindowControls.h"
#include "cbDSMixer.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>

namespace
{

// Fixture for driving the settings dialog through the main form's menu and reading back what the
// running console and its players then hold.
class SettingsCallTest : public PlaybackFixture
{
protected:
    // Opens the settings from the menu and lets change edit the dialog before OK.
    bool confirmSettings(const std::function<void(TSetParamsForm&)>& change = {})
    {
        // Tells whether the dialog hook ran at all, so a menu action that opened no SetParamsForm
        // makes the caller's ASSERT fail instead of silently testing nothing.
        bool shown = false;
        // The hook is registered before the action is triggered, so it is in place when the dialog
        // appears; it captures the change function by value and shown by reference.
        kvtest::OnDialog("SetParamsForm", [change, &shown](QWidget* w) {
            shown = true;
            // The cast rests on the hook matching only the "SetParamsForm" dialog.
            auto& dialog = *static_cast<TSetParamsForm*>(w);
            if (change)
                change(dialog);
            // OK is pressed only after the change function ran, so the edits made there are what
            // the dialog applies.
            kvtest::ClickButton(&dialog, "spSkinButtonOk");
        });
        kvtest::action(*form, "ID_SET_OPTIONS")->trigger();
        return shown;
    }
    // The device index of the player's mixer; every player starts on card 0 here, which the test
    // checks before changing any card.
    int deviceOf(int player) { return core->Player(player).Mixer->DeviceIndex(); }
};

TEST_F(SettingsCallTest, RefusedDuringAnAllCallBroadcast)
{
    // With tab 1 current, the play button starts the all-call broadcast over this one five-second
    // entry, which the following assertion requires before the settings are tried.
    addEntry(AllCallList, audioFile("a.wav", 5000));
    kvtest::control<QTabWidget>(*form, "spSkinPageControl1")->setCurrentIndex(1);
    kvtest::control<QToolButton>(*form, "spSkinButtonPlay")->click();
    ASSERT_TRUE(core->BroadcastActive());
    EXPECT_FALSE(RunSettings(*form));
    ASSERT_EQ(operatorAnswers.messages.size(), 1);
    EXPECT_EQ(operatorAnswers.messages[0].text, "请停止全呼广播,才能改变状态!");
    EXPECT_EQ(operatorAnswers.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(operatorAnswers.messages[0].title, form->windowTitle());
    // No settings dialog exists under the form, so the refusal came before the dialog was built.
    EXPECT_TRUE(form->findChildren<TSetParamsForm*>().isEmpty());
}

TEST_F(SettingsCallTest, OnlyAChangedCardResetsThePlayer)
{
    const QString file = audioFile("a.wav", 5000);
    for (int p = 0; p < PlayerCount; ++p) {
        channel(p)->Open(file);
        channel(p)->Play();
        // Playback is moved on 400 ms so each player is really playing before the settings change.
        advance(400, p);
        ASSERT_TRUE(playing(p));
        ASSERT_EQ(deviceOf(p), 0);
    }
    ASSERT_TRUE(confirmSettings([this](TSetParamsForm& dialog) {
        // Player 2 moves to the second card; player 1 keeps its card, on the left.
        dialog.ListViewSetCard->topLevelItem(1)->setText(1, app->Cards.Names[1]);
        dialog.ListViewSetCard->topLevelItem(0)->setText(4, "左声道");
    }));
    EXPECT_TRUE(playing(0));
    EXPECT_EQ(deviceOf(0), 0);
    // The left-channel setting reaches the still-playing channel as pan -10000, without a restart.
    EXPECT_EQ(channel(0)->Pan(), -10000);
    EXPECT_FALSE(playing(1));
    EXPECT_EQ(deviceOf(1), 1);
    // The new card is recorded in the player's info as well as in its mixer.
    EXPECT_EQ(core->Info(1).Device, 1);
}

TEST_F(SettingsCallTest, AllCallListBuiltAgainUntickedWithTheNewTitles)
{
    form->SetAllCallTick(0, true);
    form->SetAllCallTick(1, true);
    // Both ticks and player 2's timed run are set beforehand so the rebuilt list can be seen
    // clearing them.
    core->Info(1).TimedRunning = true;
    ASSERT_TRUE(confirmSettings([](TSetParamsForm& dialog) {
        // Column 5 carries the title and column 3 the template; both reach the list text and the
        // panel title.
        dialog.ListViewSetCard->topLevelItem(1)->setText(5, "操场");
        dialog.ListViewSetCard->topLevelItem(1)->setText(3, "星期模板");
        // Start mode waits for the next start.
        dialog.ListViewSetCard->topLevelItem(0)->setText(2, "自动启动");
    }));
    ASSERT_EQ(kvtest::control<QListWidget>(*form, "CheckListBoxComm")->count(), PlayerCount);
    EXPECT_EQ(kvtest::control<QListWidget>(*form, "CheckListBoxComm")->item(1)->text(),
              "操场 ［播放器二］");
    for (int p = 0; p < PlayerCount; ++p) {
        EXPECT_FALSE(form->AllCallTicked(p));
        EXPECT_EQ(kvtest::control<QListWidget>(*form, "CheckListBoxComm")->item(p)->checkState(),
                  Qt::Unchecked);
    }
    EXPECT_EQ(form->Slot(1).Panel->title(), "操场[星期模板]");
    EXPECT_TRUE(app->Settings.Players[0].StartUp);
    // Player 1 is not timed-running after the start mode changed.
    EXPECT_FALSE(core->Info(0).TimedRunning);
}

TEST_F(SettingsCallTest, ShutdownLabelFollowsTheFlagAndKeepsTheTime)
{
    ASSERT_TRUE(confirmSettings([](TSetParamsForm& dialog) {
        dialog.CheckBoxClosePC->setChecked(true);
        // Only the hour is set, so minutes and seconds stay at zero, giving "18:00:00".
        dialog.spSkinSpinEditHH->setValue(18);
    }));
    EXPECT_EQ(kvtest::control<QLabel>(*form, "LabelCloseTime")->text(), "关机时间：18:00:00");
    ASSERT_TRUE(confirmSettings(
        [](TSetParamsForm& dialog) { dialog.CheckBoxClosePC->setChecked(false); }));
    // Unticking the flag empties the label, while the saved close time keeps the hour set earlier.
    EXPECT_EQ(kvtest::control<QLabel>(*form, "LabelCloseTime")->text(), QString());
    EXPECT_EQ(app->Settings.Params.CloseTime, "18:00:00");
}

TEST_F(SettingsCallTest, CancelAndClosingApplyNothing)
{
    form->SetAllCallTick(0, true);
    const QString title = form->Slot(0).Panel->title();
    // The same edits are tried twice, left once through the exit button and once by closing the
    // window.
    for (const bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "window closed" : "cancel");
        kvtest::OnDialog("SetParamsForm", [byClosing](QWidget* w) {
            auto* dialog = static_cast<TSetParamsForm*>(w);
            dialog->CheckBoxClosePC->setChecked(true);
            // These edits are made before leaving, so any of them reaching the form would show up
            // in the checks below.
            dialog->ListViewSetCard->topLevelItem(0)->setText(5, "别的");
            if (byClosing)
                w->close();
            else
                kvtest::ClickButton(w, "spSkinButtonExit");
        });
        EXPECT_FALSE(RunSettings(*form));
        EXPECT_TRUE(form->AllCallTicked(0));
        EXPECT_EQ(kvtest::control<QLabel>(*form, "LabelCloseTime")->text(), QString());
        EXPECT_EQ(form->Slot(0).Panel->title(), title);
        // The close flag stays off although the checkbox was ticked in the dialog.
        EXPECT_FALSE(app->Settings.Params.CloseFlag);
    }
}

} // namespace
