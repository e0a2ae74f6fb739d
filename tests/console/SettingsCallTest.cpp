// The settings reaching the running console after OK, and the refusal during an
// all-call broadcast.
#include "DialogDriver.h"
#include "PlaybackFixture.h"
#include "SetParamsUnit.h"
#include "SettingsCall.h"
#include "cbDSMixer.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QSpinBox>
#include <QTreeWidget>

namespace
{

class SettingsCallTest : public PlaybackFixture
{
protected:
    // Opens the settings from the menu and lets change edit the dialog before OK.
    bool confirmSettings(const std::function<void(TSetParamsForm&)>& change = {})
    {
        kvtest::OnDialog("SetParamsForm", [change](QWidget* w) {
            auto& dialog = *static_cast<TSetParamsForm*>(w);
            if (change)
                change(dialog);
            kvtest::ClickButton(&dialog, "spSkinButtonOk");
        });
        return RunSettings(*form);
    }
};

TEST_F(SettingsCallTest, RefusedDuringAnAllCallBroadcast)
{
    AllCallActive = true;
    EXPECT_FALSE(RunSettings(*form));
    AllCallActive = false;
    ASSERT_EQ(operatorAnswers.messages.size(), 1);
    EXPECT_EQ(operatorAnswers.messages[0].text, "请停止全呼广播,才能改变状态!");
    EXPECT_EQ(operatorAnswers.messages[0].icon, MsgIcon::Information);
    EXPECT_TRUE(form->findChildren<TSetParamsForm*>().isEmpty());
}

TEST_F(SettingsCallTest, OnlyAChangedCardResetsThePlayer)
{
    const QString file = audioFile("a.wav", 5000);
    for (int p = 0; p < PlayerCount; ++p) {
        channel(p)->Open(file);
        channel(p)->Play();
        advance(400, p);
        ASSERT_TRUE(playing(p));
    }
    ASSERT_TRUE(confirmSettings([](TSetParamsForm& dialog) {
        // Player 2 moves to the second card; player 1 keeps its card, on the left.
        dialog.ListViewSetCard->topLevelItem(1)->setText(1, SoundCardNames[1]);
        dialog.ListViewSetCard->topLevelItem(0)->setText(4, "左声道");
    }));
    EXPECT_TRUE(playing(0));
    EXPECT_EQ(form->Slot(0).Mixer->DeviceIndex(), 0);
    EXPECT_EQ(channel(0)->Pan(), -10000);
    EXPECT_FALSE(playing(1));
    EXPECT_EQ(form->Slot(1).Mixer->DeviceIndex(), 1);
}

TEST_F(SettingsCallTest, AllCallListBuiltAgainUntickedWithTheNewTitles)
{
    form->SetAllCallTick(0, true);
    form->SetAllCallTick(1, true);
    PlayerInfo[1].TimedRunning = true;
    ASSERT_TRUE(confirmSettings([](TSetParamsForm& dialog) {
        dialog.ListViewSetCard->topLevelItem(1)->setText(5, "操场");
        dialog.ListViewSetCard->topLevelItem(1)->setText(3, "星期模板");
    }));
    ASSERT_EQ(form->CheckListBoxComm->count(), PlayerCount);
    EXPECT_EQ(form->CheckListBoxComm->item(1)->text(), "操场 ［播放器二］");
    for (int p = 0; p < PlayerCount; ++p)
        EXPECT_FALSE(form->AllCallTicked(p));
    EXPECT_EQ(form->Slot(1).Panel->title(), "操场[星期模板]");
}

TEST_F(SettingsCallTest, ShutdownLabelFollowsTheFlag)
{
    ASSERT_TRUE(confirmSettings([](TSetParamsForm& dialog) {
        dialog.CheckBoxClosePC->setChecked(true);
        dialog.spSkinSpinEditHH->setValue(18);
    }));
    EXPECT_EQ(form->LabelCloseTime->text(), "关机时间：18:00:00");
    ASSERT_TRUE(confirmSettings(
        [](TSetParamsForm& dialog) { dialog.CheckBoxClosePC->setChecked(false); }));
    EXPECT_EQ(form->LabelCloseTime->text(), QString());
    EXPECT_EQ(ParamInfo.CloseTime, "18:00:00");
}

TEST_F(SettingsCallTest, CancelAppliesNothing)
{
    form->SetAllCallTick(0, true);
    kvtest::OnDialog("SetParamsForm", [](QWidget* w) {
        static_cast<TSetParamsForm*>(w)->CheckBoxClosePC->setChecked(true);
        w->close();
    });
    EXPECT_FALSE(RunSettings(*form));
    EXPECT_TRUE(form->AllCallTicked(0));
    EXPECT_EQ(form->LabelCloseTime->text(), QString());
}

} // namespace
