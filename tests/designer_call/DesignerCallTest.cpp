// The console loads libBrenmark.so from its program folder, shows the designer and, after
// OK, loads today's schedule again for its timed players.
#include "DesignerCall.h"
#include "../console/PlaybackFixture.h"
#include "DataFolderSetup.h"
#include "DmData.h"
#include "WindowControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

namespace
{
class DesignerCallTest : public PlaybackFixture
{
protected:
    void SetUp() override
    {
        PlaybackFixture::SetUp();
        app->Data = std::make_unique<TDM>();
    }
    void TearDown() override
    {
        app->Data.reset();
        core->Broadcast().Active = false;
        PlaybackFixture::TearDown();
    }

    // The library beside the program, as an installation has it.
    void installLibrary()
    {
        QFile::remove(ProgramDir() + DesignerLibraryName);
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_BIN_DIR "/") + DesignerLibraryName,
                                ProgramDir() + DesignerLibraryName));
    }

    // Runs `drive` on the designer window once the console has shown it.
    void whenDesignerShown(std::function<void(QDialog&)> drive)
    {
        QTimer::singleShot(0, [drive] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_TRUE(modal && modal->objectName() == "TDeSignForm");
            drive(*static_cast<QDialog*>(modal));
        });
    }

    template <typename T> static T* child(QWidget& w, const char* name)
    {
        T* c = w.findChild<T*>(name);
        EXPECT_TRUE(c) << name;
        return c;
    }
};
} // namespace

TEST_F(DesignerCallTest, AnEventPlacedForTodayIsListedAfterOkAndPlaysAtItsStart)
{
    installLibrary();
    SetupDataFolder(DataDir());
    const QString bell = audioFile("bell.wav", 60000);
    core->Info(1).ModuleType = 1; // the week library of today, a Thursday: WEEK05
    core->Info(1).TimedRunning = true;

    bool shown = false;
    whenDesignerShown([&](QDialog& designer) {
        shown = true;
        child<QLineEdit>(designer, "spSkinEditEventName")->setText("上课铃");
        child<QSpinBox>(designer, "spSkinSpinEditBegin_H")->setValue(10);
        child<QSpinBox>(designer, "spSkinSpinEditBegin_M")->setValue(0);
        child<QSpinBox>(designer, "spSkinSpinEditBegin_S")->setValue(30);
        child<QSpinBox>(designer, "spSkinSpinEditEnd_H")->setValue(10);
        child<QSpinBox>(designer, "spSkinSpinEditEnd_M")->setValue(5);
        // The pending list, as the open dialog would fill it.
        child<QListWidget>(designer, "spSkinListBoxPlayFile")->addItem(bell);
        child<QAbstractButton>(designer, "spSkinButtonAddEvent")->click();
        child<QTabWidget>(designer, "spSkinPageControl1")->setCurrentIndex(2);
        child<QComboBox>(designer, "spSkinComboBoxWeekList")->setCurrentIndex(5); // 星期四
        child<QComboBox>(designer, "ComboBoxWeekPlayer")->setCurrentIndex(1);
        child<QAbstractButton>(designer, "spSkinButton1")->click();
        child<QAbstractButton>(designer, "spSkinButtonOK")->click();
    });
    kvtest::action(*form, "ID_SET_DESIGN")->trigger();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(operatorAnswers.messages.isEmpty());

    QTreeWidget* events = form->Slot(1).EventList;
    ASSERT_EQ(events->topLevelItemCount(), 1);
    EXPECT_EQ(events->topLevelItem(0)->text(0), "10:00:30");
    EXPECT_EQ(events->topLevelItem(0)->text(2), "上课铃");
    EXPECT_EQ(form->Slot(0).EventList->topLevelItemCount(), 0);
    EXPECT_EQ(form->windowTitle(), AppTitle);

    Clock::setFixed(QDateTime(QDate(2026, 3, 5), QTime(10, 0, 28, 504)));
    clock->Tick();
    EXPECT_FALSE(playing(1));
    Clock::setFixed(QDateTime(QDate(2026, 3, 5), QTime(10, 0, 30, 4)));
    clock->Tick();
    ASSERT_TRUE(playing(1));
    EXPECT_EQ(channel(1)->FileName(), bell);
}

TEST_F(DesignerCallTest, CancelKeepsTheChangesButLoadsNothing)
{
    installLibrary();
    SetupDataFolder(DataDir());
    const QString bell = audioFile("bell.wav", 1000);
    core->Info(0).TimedRunning = true; // day library
    whenDesignerShown([&](QDialog& designer) {
        child<QLineEdit>(designer, "spSkinEditEventName")->setText("e");
        child<QSpinBox>(designer, "spSkinSpinEditEnd_H")->setValue(23);
        child<QListWidget>(designer, "spSkinListBoxPlayFile")->addItem(bell);
        child<QAbstractButton>(designer, "spSkinButtonAddEvent")->click();
        child<QTabWidget>(designer, "spSkinPageControl1")->setCurrentIndex(1);
        child<QAbstractButton>(designer, "spSkinButtonAddDayLib")->click();
        child<QAbstractButton>(designer, "spSkinButtonExit")->click();
    });
    EXPECT_FALSE(RunDesigner(*form));
    EXPECT_EQ(form->Slot(0).EventList->topLevelItemCount(), 0);
    // The next load sees the event.
    whenDesignerShown(
        [](QDialog& designer) { child<QAbstractButton>(designer, "spSkinButtonOK")->click(); });
    EXPECT_TRUE(RunDesigner(*form));
    EXPECT_EQ(form->Slot(0).EventList->topLevelItemCount(), 1);
}

TEST_F(DesignerCallTest, ABroadcastRefusesTheDesigner)
{
    installLibrary();
    SetupDataFolder(DataDir());
    core->Broadcast().Active = true;
    EXPECT_FALSE(RunDesigner(*form));
    ASSERT_EQ(operatorAnswers.messages.size(), 1);
    EXPECT_EQ(operatorAnswers.messages[0].text, "请停止全呼广播,才能改变状态!");
    EXPECT_EQ(operatorAnswers.messages[0].title, form->windowTitle());
    EXPECT_EQ(operatorAnswers.messages[0].icon, MsgIcon::Information);
}

TEST_F(DesignerCallTest, AMissingDataFolderIsToldOnceAndTheConsoleRunsOn)
{
    installLibrary();
    QDir(DataDir()).removeRecursively();
    core->Info(0).TimedRunning = true;
    EXPECT_FALSE(RunDesigner(*form));
    ASSERT_EQ(operatorAnswers.messages.size(), 1);
    EXPECT_EQ(operatorAnswers.messages[0].title, "Corvanta");
    EXPECT_EQ(operatorAnswers.messages[0].icon, MsgIcon::Warning);
    EXPECT_TRUE(operatorAnswers.messages[0].text.contains("kelmarvoxen-setup"));
    EXPECT_TRUE(operatorAnswers.messages[0].text.contains("#setup"));
    EXPECT_EQ(form->windowTitle(), AppTitle);
    EXPECT_FALSE(QApplication::activeModalWidget());
}

TEST_F(DesignerCallTest, AMissingLibraryDoesNothingAndShowsNothing)
{
    SetupDataFolder(DataDir());
    QFile::remove(ProgramDir() + DesignerLibraryName);
    EXPECT_FALSE(RunDesigner(*form));
    // A library of that name without the export.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_NOEXPORT_LIBRARY), ProgramDir() + DesignerLibraryName));
    EXPECT_FALSE(RunDesigner(*form));
    EXPECT_TRUE(operatorAnswers.messages.isEmpty());
}
