// Every page and dialog of the designer in every shipped skin: the controls carry their
// names and kinds, and no caption is cut short at 800 x 600. With KV_SCREENSHOT_DIR set,
// each page and dialog is saved there as a picture.
#include "AdjustOrderUnit.h"
#include "DayRuleUnit.h"
#include "DesignerFixture.h"
#include "LookCheck.h"
#include "ModifyEventUnit.h"
#include "PlayTimesUnit.h"

#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>

namespace
{
using kvtest::clipped;
using kvtest::saveShot;

// Opens dialog T over the form with the form's style sheet, lets it lay out, and checks that no
// caption is cut and that it fits 800 x 600; saveShot stores a picture under the skin and dialog
// name.
template <typename T> void checkDialog(TDeSignForm& form, const QString& skin, const char* name)
{
    T dialog(&form);
    // The dialog is given the form's style sheet explicitly so it is measured in the skin under
    // test.
    dialog.setStyleSheet(form.styleSheet());
    dialog.show();
    // Lets show, polish and layout finish before the captions and size are measured.
    QApplication::processEvents();
    EXPECT_TRUE(clipped(&dialog).isEmpty())
        << name << " in " << qPrintable(skin) << ": " << qPrintable(clipped(&dialog).join(", "));
    EXPECT_LE(dialog.width(), 800);
    EXPECT_LE(dialog.height(), 600);
    saveShot(&dialog, skin + "-" + name);
}
} // namespace

using LookTest = DesignerFixture;

TEST_F(LookTest, ControlsAreStandardWidgetsNamedAsDesigned)
{
    TDeSignForm& f = open();
    EXPECT_EQ(f.size(), QSize(800, 600));
    EXPECT_EQ(f.windowTitle(), "Corvanta设计模块");
    // A list of one name, kept in the same form as the kinds below.
    for (const char* name : {"spSkinEditEventName"})
        EXPECT_TRUE(f.findChild<QLineEdit*>(name)) << name;
    for (const char* name :
         {"spSkinSpinEditBegin_H", "spSkinSpinEditBegin_M", "spSkinSpinEditBegin_S",
          "spSkinSpinEditEnd_H", "spSkinSpinEditEnd_M", "spSkinSpinEditEnd_S", "SpinEditVolume"})
        EXPECT_TRUE(f.findChild<QSpinBox*>(name)) << name;
    for (const char* name :
         {"ComboBoxPlayMode", "ComboBoxDayPlayer", "ComboBoxWeekPlayer", "ComboBoxMonthPlayer",
          "ComboBoxYearPlayer", "spSkinComboBoxWeekList", "spSkinComboBoxMonthList",
          "spSkinComboBoxYearList_M", "spSkinComboBoxYearList_D"})
        EXPECT_TRUE(f.findChild<QComboBox*>(name)) << name;
    EXPECT_TRUE(f.findChild<QListWidget*>("spSkinListBoxPlayFile"));
    EXPECT_TRUE(f.findChild<QTabWidget*>("spSkinPageControl1"));
    for (const char* name :
         {"DBGridEventLib", "DBGridFilelib", "DBGridDayShowEvent", "DBGridShowDayLib", "DBGrid1",
          "DBGrid2", "DBGrid3", "DBGrid4", "DBGrid5", "DBGrid6"})
        EXPECT_TRUE(f.findChild<QTableView*>(name)) << name;
    // The day and year pages' add and delete captions carry two spaces between their characters.
    const QList<std::pair<const char*, const char*>> buttons = {
        {"spSkinButtonAdd", "加入歌曲"},
        {"spSkinButtonAddDir", "添加目录"},
        {"spSkinButtonDelete", "删除"},
        {"spSkinButtonClear", "清空"},
        {"spSkinButtonAddEvent", "添加事件"},
        {"spSkinButtonDeleteEvent", "删除事件"},
        {"spSkinButtonAddFile", "增加歌曲"},
        {"spSkinButtonDeleteFile", "删除歌曲"},
        {"spSkinButtonModifyEvent", "修改事件"},
        {"spSkinButtonAdjustOrder", "调整顺序"},
        {"ButtonModifyRepeat", "修改播次"},
        {"spSkinButtonAddDayLib", "添  加"},
        {"spSkinButtonDeleteDayLib", "删  除"},
        {"spSkinButton5", "添  加"},
        {"spSkinButton6", "删  除"},
        {"spSkinButtonOK", "确定"},
        {"spSkinButtonExit", "取消"}};
    for (const auto& [name, text] : buttons) {
        auto* b = f.findChild<QAbstractButton*>(name);
        ASSERT_TRUE(b) << name;
        EXPECT_EQ(b->text(), QString::fromUtf8(text)) << name;
    }
    // The event grid hides the event number; grids are read-only and select rows.
    EXPECT_TRUE(f.DBGridEventLib->isColumnHidden(5));
    EXPECT_EQ(f.DBGridEventLib->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(f.DBGridEventLib->selectionBehavior(), QAbstractItemView::SelectRows);
    // EventGrids[3] names the event number column in its header.
    EXPECT_EQ(f.EventGrids[3]->model()->headerData(0, Qt::Horizontal).toString(), "事件ID号");
}

// Each of the three shipped skins is applied to a fresh form holding one event, one file, one week
// entry and two day rules, so that grids and dialogs are measured with content in them.
TEST_F(LookTest, EveryPageAndDialogFitsInEverySkin)
{
    const QStringList skins = kvtest::shippedSkins();
    ASSERT_EQ(skins.size(), 3) << "skins in " KV_BIN_DIR "/Skins";
    kvtest::addEvent(DataDir(), "00000001", "课间操广播", "09:30:00", "09:50:00");
    kvtest::addFile(DataDir(), "00000001", "0001", "/音乐/运动员进行曲.mp3");
    kvtest::addEntry(DataDir(), "WEEK02", "00000001", 1, "01");
    kvtest::addDayRule(DataDir(), "国庆节", "2026-10-01", "2026-10-07", true);
    kvtest::addDayRule(DataDir(), "国庆调休", "2026-10-10", "2026-10-10", false, 1, 6);
    for (const QString& skin : skins) {
        // The skin file name without folder and suffix names the saved pictures.
        const QString name = QFileInfo(skin).completeBaseName();
        open().ApplySkin(skin);
        // An empty style sheet would mean the skin was not applied, and the checks below would
        // measure the built-in look.
        ASSERT_FALSE(form->styleSheet().isEmpty()) << qPrintable(skin);
        // An item in the pending file list so its caption is measured too.
        form->spSkinListBoxPlayFile->addItem("/音乐/运动员进行曲.mp3");
        for (int page = 0; page < form->spSkinPageControl1->count(); ++page) {
            form->spSkinPageControl1->setCurrentIndex(page);
            // Lets the newly shown page lay out before clipped() measures it.
            QApplication::processEvents();
            QWidget* shown = form->spSkinPageControl1->currentWidget();
            EXPECT_TRUE(clipped(shown).isEmpty()) << qPrintable(name) << " page " << page << ": "
                                                  << qPrintable(clipped(shown).join(", "));
            saveShot(form.get(), name + "-page" + QString::number(page));
        }
        checkDialog<TModifyEventForm>(*form, name, "modify-event");
        checkDialog<TPlayTimesForm>(*form, name, "play-times");
        checkDialog<TAdjustOrderForm>(*form, name, "adjust-order");
        checkDialog<TDayRuleForm>(*form, name, "day-rule");
        // Destroys this form so the next skin is applied to a newly opened one and does not stack
        // on this skin.
        form.reset();
    }
}

// Both a path naming no file and an empty file leave the style sheet empty.
TEST_F(LookTest, ASkinPathNamingNoFileKeepsTheBuiltInLook)
{
    TDeSignForm& f = open();
    f.ApplySkin(programDir.path() + "/Skins/missing.skn");
    EXPECT_TRUE(f.styleSheet().isEmpty());
    f.ApplySkin(makeFile("Skins/broken.skn")); // empty: not a skin
    EXPECT_TRUE(f.styleSheet().isEmpty());
}
