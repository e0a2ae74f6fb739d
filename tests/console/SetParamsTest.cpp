// The settings dialog and the player dialog on their own: what opening shows, what
// cancel and OK leave in the settings and the configuration file.
#include "ConfigFile.h"
#include "ConsoleFixture.h"
#include "DialogDriver.h"
#include "Folders.h"
#include "SetCardUnit.h"
#include "SetParamsUnit.h"
#include "SystemIntegration.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

namespace
{

// Every test starts from a saved configuration: two cards, shutdown enabled at 07:30:15, a title
// for the first player, and the second player on the second card (Device 1). fileBefore holds the
// file's bytes, so a test can check that a dialog wrote nothing.
class SetParamsTest : public ConsoleFixture
{
protected:
    void SetUp() override
    {
        ConsoleFixture::SetUp();
        app->Cards.Names = {"[一]Card1", "[二]Card2"};
        app->Cards.Ids = {"", "null:Card2"};
        app->Settings.Params.CloseFlag = true;
        app->Settings.Params.CloseTime = "07:30:15";
        app->Settings.Players[0].Title = "礼堂";
        app->Settings.Players[1].Device = 1;
        app->Settings.Save();
        // The snapshot is taken after Save, so it matches what is on disk.
        fileBefore = fileText();
    }
    static QByteArray fileText()
    {
        QFile file(ConfigFileName());
        // Gives an empty array when the file cannot be opened, so a missing file compares as
        // empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Changes every control of the dialog away from what it showed.
    void changeEverything(TSetParamsForm& dialog)
    {
        // Toggling flips whatever each box showed. The hour becomes 3 and the format *.ogg, the
        // first player's title (column 5) changes, and the second player's card (column 1) becomes
        // the first card's name.
        for (QCheckBox* box : {dialog.CheckBoxClosePC, dialog.CheckBoxAutoRun,
                               dialog.CheckBoxShowLogo, dialog.CheckBoxMinimize,
                               dialog.CheckBoxSysKey, dialog.CheckBoxRunDirWatch})
            box->toggle();
        dialog.spSkinSpinEditHH->setValue(3);
        dialog.EditAudioType->setText("*.ogg");
        dialog.ListViewSetCard->topLevelItem(0)->setText(5, "别的标题");
        dialog.ListViewSetCard->topLevelItem(1)->setText(1, app->Cards.Names[0]);
    }
    static QTreeWidgetItem* cardRow(TSetParamsForm& dialog, int player)
    {
        // Row index equals player index; 0 is the first player.
        return dialog.ListViewSetCard->topLevelItem(player);
    }

    QByteArray fileBefore;
};

TEST_F(SetParamsTest, OpensOnTheSystemPageWithTheSettings)
{
    TSetParamsForm dialog(app->Settings, app->Cards, nullptr);
    EXPECT_EQ(dialog.windowTitle(), "参数设置");
    EXPECT_EQ(dialog.spSkinPageControl1->tabText(dialog.spSkinPageControl1->currentIndex()),
              "系统参数设置");
    // Column 0 shows the player name and 1 the card; 2 to 5 hold the start mode, template, channel
    // and title, as the player-dialog test maps them.
    EXPECT_EQ(cardRow(dialog, 0)->text(0), "播放器一");
    EXPECT_EQ(cardRow(dialog, 0)->text(1), "[一]Card1");
    EXPECT_EQ(cardRow(dialog, 1)->text(1), "[二]Card2");
    EXPECT_EQ(cardRow(dialog, 0)->text(2), "手动启动");
    EXPECT_EQ(cardRow(dialog, 0)->text(3), "日库模板");
    EXPECT_EQ(cardRow(dialog, 0)->text(4), "混合声道");
    EXPECT_EQ(cardRow(dialog, 0)->text(5), "礼堂");
    EXPECT_TRUE(dialog.CheckBoxClosePC->isChecked());
    // The stored 07:30:15 is split across the three spin boxes.
    EXPECT_EQ(dialog.spSkinSpinEditHH->value(), 7);
    EXPECT_EQ(dialog.spSkinSpinEditMM->value(), 30);
    EXPECT_EQ(dialog.spSkinSpinEditSS->value(), 15);
    EXPECT_TRUE(dialog.spSkinSpinEditSS->isEnabled());
    // Unticking shutdown disables the time spin boxes at once.
    dialog.CheckBoxClosePC->setChecked(false);
    EXPECT_FALSE(dialog.spSkinSpinEditHH->isEnabled());
    EXPECT_EQ(dialog.EditAudioType->text(), DefaultDirWatchFormat);
    // No watched folder stored: the rows are empty and not ticked.
    EXPECT_EQ(dialog.ListViewdir->topLevelItem(0)->text(1), QString());
    EXPECT_EQ(dialog.ListViewdir->topLevelItem(0)->checkState(0), Qt::Unchecked);
}

// The system page names the data folder in use: beside the programs of a folder the user
// may write, the machine's shared one of an installed tree (and why it cannot be used).
TEST_F(SetParamsTest, TheSystemPageNamesTheDataFolderInUse)
{
    // A fresh dialog is built on each call, so the label reflects the program folder in force at
    // that moment. A marker text stands in when the label is missing, so the comparison fails with
    // readable output.
    const auto shown = [this] {
        TSetParamsForm dialog(app->Settings, app->Cards, nullptr);
        const auto* label = dialog.findChild<QLabel*>("LabelDataDir");
        return label ? label->text() : QStringLiteral("no LabelDataDir");
    };
    EXPECT_EQ(shown(), DataDir() + "（程序目录中）");

    // A program folder under usr/lib counts as an installed tree, and the shared data folder is
    // expected under var/lib of the same root. It has not been created, so the text must also
    // carry DataDirProblem.
    const QString installed = programDir.path() + "/usr/lib/kelmarvoxen/";
    QDir().mkpath(installed);
    SetProgramDir(installed);
    const QString shared = programDir.path() + "/var/lib/kelmarvoxen/";
    const QString text = shown();
    EXPECT_TRUE(text.startsWith(shared + "（本机安装，kelmarvoxen 组的成员共用）")) << qPrintable(text);
    EXPECT_TRUE(text.contains(DataDirProblem())) << "not made yet: " << qPrintable(text);
    // Restores the fixture's program folder for later tests.
    SetProgramDir(programDir.path());
}

TEST_F(SetParamsTest, CancelAndClosingChangeNothingButAnUnparsableShutdownTime)
{
    for (const bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "window closed" : "cancel");
        // An unparsable time is set before each pass; rejecting turns it into 00:00:00 in memory
        // only, since the file must still equal fileBefore.
        app->Settings.Params.CloseTime = "25:99";
        const TParamInfo before = app->Settings.Params;
        const TPlayerSettingsList players = app->Settings.Players;
        TSetParamsForm dialog(app->Settings, app->Cards, nullptr);
        dialog.show();
        changeEverything(dialog);
        if (byClosing)
            dialog.close();
        else
            kvtest::ClickButton(&dialog, "spSkinButtonExit");
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(app->Settings.Params.CloseTime, "00:00:00");
        EXPECT_EQ(app->Settings.Params.CloseFlag, before.CloseFlag);
        EXPECT_EQ(app->Settings.Params.LoginFlag, before.LoginFlag);
        EXPECT_EQ(app->Settings.Params.KaveshFlag, before.KaveshFlag);
        for (int p = 0; p < PlayerCount; ++p) {
            EXPECT_EQ(app->Settings.Players[p].Title, players[p].Title);
            EXPECT_EQ(app->Settings.Players[p].Device, players[p].Device);
        }
        EXPECT_EQ(fileText(), fileBefore);
        // No startup shortcut appears even though the auto-run box was toggled.
        EXPECT_FALSE(StartupShortcut(ShortcutMode::Exists));
    }
}

TEST_F(SetParamsTest, OkStoresEverythingInOneFile)
{
    TSetParamsForm dialog(app->Settings, app->Cards, nullptr);
    const QString watched = programDir.path();
    // BrowseFolder is a static hook. It is swapped for a lambda that returns the program folder,
    // so SetWatchedFolder fills row 1 without a folder picker, and the real hook is restored at
    // once.
    const auto browser = TSetParamsForm::BrowseFolder;
    TSetParamsForm::BrowseFolder = [&](QWidget*, const QString&) { return watched; };
    dialog.ListViewdir->setCurrentItem(dialog.ListViewdir->topLevelItem(1));
    dialog.SetWatchedFolder();
    TSetParamsForm::BrowseFolder = browser;
    changeEverything(dialog);
    kvtest::ClickButton(&dialog, "spSkinButtonOk");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    // "是否定时关机" cleared: the stored time stays.
    EXPECT_FALSE(app->Settings.Params.CloseFlag);
    EXPECT_EQ(app->Settings.Params.CloseTime, "07:30:15");
    EXPECT_FALSE(app->Settings.Params.LoginFlag);
    EXPECT_TRUE(app->Settings.Params.MinimizeFlag);
    EXPECT_TRUE(app->Settings.Params.KaveshFlag);
    EXPECT_TRUE(app->Settings.Params.DirWatchAutoRun);
    EXPECT_EQ(app->Settings.Players[0].Title, "别的标题");
    // Device 0 comes from the second row being set to the first card's name.
    EXPECT_EQ(app->Settings.Players[1].Device, 0);
    // The toggled auto-run box creates the startup shortcut on OK.
    EXPECT_TRUE(StartupShortcut(ShortcutMode::Exists));

    TParamInfo read;
    TPlayerSettingsList players;
    // Reading the file back proves that OK saved the settings, not just changed them in memory.
    ReadParams(read, players);
    EXPECT_FALSE(read.CloseFlag);
    EXPECT_EQ(read.CloseTime, "07:30:15");
    EXPECT_TRUE(read.KaveshFlag);
    EXPECT_EQ(players[0].Title, "别的标题");
    const TDirWatchSettings watch = ReadDirWatch();
    EXPECT_EQ(watch.Format, "*.ogg");
    EXPECT_TRUE(watch.AutoRun);
    // Only row 1 got the folder and the tick; row 0 stays unticked.
    EXPECT_EQ(watch.Dirs[1], watched);
    EXPECT_TRUE(watch.Flags[1]);
    EXPECT_FALSE(watch.Flags[0]);
}

// A player set to a card that is not plugged in now is shown on the card its setting
// wraps round to; OK with that row left as it is keeps the setting, so that the card is
// the player's again once it is plugged in. A row changed takes the card chosen, by its
// place and its identifier, and is shown on that card wherever the list has it later.
TEST_F(SetParamsTest, ASettingForACardNotPluggedInIsKeptWhenItsRowIsLeft)
{
    app->Settings.Players[0].Device = 3; // a fourth card, not there: card 2 stands in
    app->Settings.Players[0].CardId = "null:Card4";
    app->Settings.Players[1].Device = 2; // a third card, not there: card 1 stands in
    {
        TSetParamsForm dialog(app->Settings, app->Cards, nullptr);
        EXPECT_EQ(cardRow(dialog, 0)->text(1), "[二]Card2");
        cardRow(dialog, 1)->setText(1, "[二]Card2");
        kvtest::ClickButton(&dialog, "spSkinButtonOk");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(app->Settings.Players[0].Device, 3);
    EXPECT_EQ(app->Settings.Players[0].CardId, "null:Card4");
    EXPECT_EQ(app->Settings.Players[1].Device, 1);
    EXPECT_EQ(app->Settings.Players[1].CardId, "null:Card2");

    // A card inserted at index 1 moves Card2 to index 2; the second player's row still shows it,
    // found by identifier.
    app->Cards.Names = {"[一]Card1", "[二]Card3", "[三]Card2"};
    app->Cards.Ids = {"", "null:Card3", "null:Card2"};
    TSetParamsForm dialog(app->Settings, app->Cards, nullptr);
    EXPECT_EQ(cardRow(dialog, 1)->text(1), "[三]Card2");
}

TEST_F(SetParamsTest, ShutdownTimeTakenFromTheSpinEditsWhenSet)
{
    app->Settings.Params.CloseFlag = false;
    TSetParamsForm dialog(app->Settings, app->Cards, nullptr);
    // The time spin boxes stay disabled while shutdown is unticked; ticking the box enables them.
    EXPECT_FALSE(dialog.spSkinSpinEditHH->isEnabled());
    dialog.CheckBoxClosePC->setChecked(true);
    dialog.spSkinSpinEditHH->setValue(6);
    dialog.spSkinSpinEditMM->setValue(5);
    dialog.spSkinSpinEditSS->setValue(4);
    kvtest::ClickButton(&dialog, "spSkinButtonOk");
    EXPECT_TRUE(app->Settings.Params.CloseFlag);
    // The spin values 6, 5 and 4 are written zero-padded as 06:05:04.
    EXPECT_EQ(app->Settings.Params.CloseTime, "06:05:04");
}

TEST_F(SetParamsTest, RefusedWriteKeepsTheDialogOpenAndTheSettings)
{
    TSetParamsForm dialog(app->Settings, app->Cards, nullptr);
    dialog.show();
    changeEverything(dialog);
    // A folder where the file should be: it cannot be replaced.
    QFile::remove(ConfigFileName());
    // A folder in place of the configuration file makes the write fail: one warning, the dialog
    // stays open, and the in-memory settings are unchanged.
    ASSERT_TRUE(QDir().mkpath(ConfigFileName()));
    kvtest::ClickButton(&dialog, "spSkinButtonOk");
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(operatorAnswers.messages.size(), 1);
    EXPECT_EQ(operatorAnswers.messages[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(app->Settings.Params.CloseFlag);
    EXPECT_EQ(app->Settings.Players[0].Title, "礼堂");
    dialog.close();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Removes the folder again.
    QDir().rmdir(ConfigFileName());
}

TEST_F(SetParamsTest, PlayerDialogEditsTheRowAndKeepsAnOldTitleForABlankOne)
{
    TSetParamsForm dialog(app->Settings, app->Cards, nullptr);
    dialog.ListViewSetCard->setCurrentItem(cardRow(dialog, 0));
    // The handler runs when the player dialog opens inside ModifyCard. It picks the second card,
    // start mode 1, template 2 and channel 0, and a blank title that must leave the old one.
    kvtest::OnDialog("SetCardForm", [](QWidget* w) {
        auto* card = static_cast<TSetCardForm*>(w);
        EXPECT_EQ(card->windowTitle(), "播放器一");
        EXPECT_EQ(card->SoundCardList->currentText(), "[一]Card1");
        EXPECT_EQ(card->spSkinEditTitle->text(), "礼堂");
        card->SoundCardList->setCurrentIndex(1);
        card->RunModeList->setCurrentIndex(1);
        card->ModuleTypeList->setCurrentIndex(2);
        card->BalanceList->setCurrentIndex(0);
        card->spSkinEditTitle->setText("   ");
        kvtest::ClickButton(card, "spSkinButtonOk");
    });
    // Opens the player dialog for the current row, which is the first player's.
    dialog.ModifyCard();
    QTreeWidgetItem* row = cardRow(dialog, 0);
    EXPECT_EQ(row->text(1), "[二]Card2");
    EXPECT_EQ(row->text(2), "自动启动");
    EXPECT_EQ(row->text(3), "月库模板");
    EXPECT_EQ(row->text(4), "左声道");
    EXPECT_EQ(row->text(5), "礼堂");

    // Closed with the window's close command: the row stays.
    kvtest::OnDialog("SetCardForm", [](QWidget* w) {
        static_cast<TSetCardForm*>(w)->spSkinEditTitle->setText("新标题");
        w->close();
    });
    // Closing rejects, so the row keeps its title.
    dialog.ModifyCard();
    EXPECT_EQ(row->text(5), "礼堂");

    kvtest::ClickButton(&dialog, "spSkinButtonOk");
    // OK on the settings dialog copies the edited row into the first player's settings.
    EXPECT_EQ(app->Settings.Players[0].Device, 1);
    EXPECT_TRUE(app->Settings.Players[0].StartUp);
    EXPECT_EQ(app->Settings.Players[0].ModuleType, 2);
    EXPECT_EQ(app->Settings.Players[0].PanType, 0);
    EXPECT_EQ(app->Settings.Players[0].Title, "礼堂");
}

TEST_F(SetParamsTest, ALongCardNameLosesItsMiddleAndIsWholeInItsTooltip)
{
    // The name is long enough to be elided in column 1; the item text and tooltip stay whole, and
    // the view elides the middle.
    const QString longName =
        "[二]Built-in Audio Analog Stereo on the second sound card of the building";
    app->Cards.Names[1] = longName;
    TSetParamsForm dialog(app->Settings, app->Cards, nullptr);
    dialog.show();
    QTreeWidgetItem* row = cardRow(dialog, 1);
    EXPECT_EQ(row->text(1), longName);
    EXPECT_EQ(row->toolTip(1), longName);
    EXPECT_EQ(dialog.ListViewSetCard->textElideMode(), Qt::ElideMiddle);
    // The card column is wide enough for a usual card name.
    EXPECT_GE(dialog.ListViewSetCard->columnWidth(1), 170);
}

} // namespace
