// The console loads libBrenmark.so from its program folder, shows the designer and, however
// it is left, loads today's schedule again for its timed players whose day changed.
#include "DesignerCall.h"
#include "../console/PlaybackFixture.h"
#include "DataFolderSetup.h"
#include "DmData.h"
#include "ScheduleRows.h"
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
// Console tests that run the designer through the console. Each test gets a fresh TDM data module;
// TearDown drops it and clears the broadcast flag before the base TearDown, so a broadcast set by
// one test does not reach the next.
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
        // QFile::copy does not overwrite, so any library left from an earlier test is removed
        // first.
        QFile::remove(ProgramDir() + DesignerLibraryName);
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_BIN_DIR "/") + DesignerLibraryName,
                                ProgramDir() + DesignerLibraryName));
    }

    // Runs `drive` on the designer window once the console has shown it.
    void whenDesignerShown(std::function<void(QDialog&)> drive)
    {
        // A zero timer fires only once an event loop runs, here the designer's modal loop, so the
        // active modal widget is the designer; an ASSERT in the lambda only leaves the lambda.
        QTimer::singleShot(0, [drive] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_TRUE(modal && modal->objectName() == "TDeSignForm");
            drive(*static_cast<QDialog*>(modal));
        });
    }

    // Records a failure naming the control when it is missing and returns null.
    template <typename T> static T* child(QWidget& w, const char* name)
    {
        T* c = w.findChild<T*>(name);
        EXPECT_TRUE(c) << name;
        return c;
    }

    // Adds an event with one file on the designer's events page.
    static void addEvent(QDialog& designer, const QString& name, const QTime& start,
                         const QTime& end, const QString& file)
    {
        child<QLineEdit>(designer, "spSkinEditEventName")->setText(name);
        child<QSpinBox>(designer, "spSkinSpinEditBegin_H")->setValue(start.hour());
        child<QSpinBox>(designer, "spSkinSpinEditBegin_M")->setValue(start.minute());
        child<QSpinBox>(designer, "spSkinSpinEditBegin_S")->setValue(start.second());
        child<QSpinBox>(designer, "spSkinSpinEditEnd_H")->setValue(end.hour());
        child<QSpinBox>(designer, "spSkinSpinEditEnd_M")->setValue(end.minute());
        child<QSpinBox>(designer, "spSkinSpinEditEnd_S")->setValue(end.second());
        // The pending list, as the open dialog would fill it.
        child<QListWidget>(designer, "spSkinListBoxPlayFile")->addItem(file);
        child<QAbstractButton>(designer, "spSkinButtonAddEvent")->click();
    }
};
} // namespace

// Player 1 runs the week library in timed mode; an event added through the designer for today's
// weekday and that player is listed on player 1 after OK, not on player 0, and starts on the tick
// at its start time.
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
        addEvent(designer, "上课铃", QTime(10, 0, 30), QTime(10, 5, 0), bell);
        child<QTabWidget>(designer, "spSkinPageControl1")->setCurrentIndex(2);
        // Week list index 5 is the fifth weekday key, WEEK05, the library the console loads for
        // player 1 today.
        child<QComboBox>(designer, "spSkinComboBoxWeekList")->setCurrentIndex(5); // 星期四
        child<QComboBox>(designer, "ComboBoxWeekPlayer")->setCurrentIndex(1);
        child<QAbstractButton>(designer, "spSkinButton1")->click();
        child<QAbstractButton>(designer, "spSkinButtonOK")->click();
    });
    // The designer callback must be set before this trigger, since the action shows the designer
    // modally.
    kvtest::action(*form, "ID_SET_DESIGN")->trigger();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(operatorAnswers.messages.isEmpty());

    QTreeWidget* events = form->Slot(1).EventList;
    ASSERT_EQ(events->topLevelItemCount(), 1);
    EXPECT_EQ(events->topLevelItem(0)->text(0), "10:00:30");
    EXPECT_EQ(events->topLevelItem(0)->text(2), "上课铃");
    EXPECT_EQ(form->Slot(0).EventList->topLevelItemCount(), 0);
    // The console title is back to its own once the designer has closed.
    EXPECT_EQ(form->windowTitle(), AppTitle);

    // 1.5 s before the start the event is not due; 4 ms after it, it plays.
    Clock::setFixed(QDateTime(QDate(2026, 3, 5), QTime(10, 0, 28, 504)));
    clock->Tick();
    EXPECT_FALSE(playing(1));
    Clock::setFixed(QDateTime(QDate(2026, 3, 5), QTime(10, 0, 30, 4)));
    clock->Tick();
    ASSERT_TRUE(playing(1));
    EXPECT_EQ(channel(1)->FileName(), bell);
}

// The add button stores the event and entry at once, so even when the designer is left with Cancel
// the console reloads player 0's day library and plays the event.
TEST_F(DesignerCallTest, AnEventAddedForTodayThenCancelledPlaysThatDay)
{
    installLibrary();
    SetupDataFolder(DataDir());
    const QString bell = audioFile("bell.wav", 1000);
    core->Info(0).TimedRunning = true; // day library
    whenDesignerShown([&](QDialog& designer) {
        addEvent(designer, "e", QTime(10, 0, 30), QTime(23, 0, 0), bell);
        child<QTabWidget>(designer, "spSkinPageControl1")->setCurrentIndex(1);
        child<QAbstractButton>(designer, "spSkinButtonAddDayLib")->click();
        child<QAbstractButton>(designer, "spSkinButtonExit")->click();
    });
    // The caller still learns that the designer was not left with OK.
    EXPECT_FALSE(RunDesigner(*form));
    ASSERT_EQ(form->Slot(0).EventList->topLevelItemCount(), 1);
    EXPECT_EQ(form->Slot(0).EventList->topLevelItem(0)->text(0), "10:00:30");
    // Player 1 is not in timed mode, so nothing is loaded for it.
    EXPECT_EQ(form->Slot(1).EventList->topLevelItemCount(), 0);

    Clock::setFixed(QDateTime(QDate(2026, 3, 5), QTime(10, 0, 30, 4)));
    clock->Tick();
    ASSERT_TRUE(playing(0));
    EXPECT_EQ(channel(0)->FileName(), bell);
}

// Player 0 is already playing its day event when the designer is opened and closed, first with OK
// and then with Cancel; its day's schedule is unchanged, so the same file plays on without being
// restarted.
TEST_F(DesignerCallTest, APlayerWhoseDayIsUnchangedPlaysOnUndisturbed)
{
    installLibrary();
    SetupDataFolder(DataDir());
    const QString bell = audioFile("bell.wav", 60000);
    kvtest::addEvent(DataDir(), "1", "早操", "10:00:00", "10:30:00");
    kvtest::addFile(DataDir(), "1", "0001", bell);
    kvtest::addEntry(DataDir(), "DAY00", "1", 0, "00");
    Clock::setFixed(QDateTime(QDate(2026, 3, 5), QTime(9, 59, 0)));
    core->Info(0).TimedRunning = true;
    // Entering timed mode at 09:59 loads the day library, so the tick at 10:00:00.004 starts the
    // event.
    clock->EnterTimedMode(0);
    Clock::setFixed(QDateTime(QDate(2026, 3, 5), QTime(10, 0, 0, 4)));
    clock->Tick();
    ASSERT_TRUE(playing(0));
    // Three seconds of play give a position above zero, so a restart would show as a lower
    // position.
    advance(3000, 0);
    const int position = channel(0)->Position();
    ASSERT_GT(position, 0);

    for (const char* button : {"spSkinButtonOK", "spSkinButtonExit"}) {
        whenDesignerShown(
            [&](QDialog& designer) { child<QAbstractButton>(designer, button)->click(); });
        RunDesigner(*form);
        EXPECT_TRUE(playing(0)) << button;
        EXPECT_EQ(channel(0)->FileName(), bell) << button;
        // A position at or beyond the one read before shows the file was not started again.
        EXPECT_GE(channel(0)->Position(), position) << button;
        EXPECT_EQ(core->Info(0).Event.EventName, "早操") << button;
    }
}

// With a broadcast active the designer is not shown; one information message titled with the
// console's title explains why, and the call returns false.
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

// With the data folder gone the designer is not shown: one warning, titled Corvanta and naming the
// setup program and its #setup section, is given, and no modal window stays open.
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

// A missing library, and a library of that name that lacks the expected export, both make the call
// return false without any message.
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
