/*
 * Tests the console main window built over a TConsoleCore that shares the fixture's application
 * state. The tests cover the window's layout, names and Tag properties, how each player's StartUp
 * setting picks its mode and page, closing under lock and confirmation, the play log, skin
 * changes, timers, copy-data frames, saved check boxes and audio slots. Each test creates the core
 * before the form and declares it first, so the core outlives the form that holds it. Message
 * boxes are recorded, and each one takes its answer, in order, from operatorAnswers.answers.
 */
#include "ConfigFile.h"
#include "ConsoleCore.h"
#include "ConsoleFixture.h"
#include "LocalMessaging.h"
#include "MainUnit.h"
#include "PlayLog.h"
#include "Skins.h"
#include "WindowControls.h"
#include "cbDSMixerChannel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using MainWindowTest = ConsoleFixture;

// Screens up to 800 x 600 get the top-left corner. For 1024 x 768 the result is ((1024-800)/2,
// (768-600)/2) = (112, 84), which centres an 800 x 600 window.
TEST(MainWindowPlacement, SmallScreensGetTheCornerLargerOnesTheCentre)
{
    EXPECT_EQ(MainWindowPlacement({800, 600}), QPoint(0, 0));
    EXPECT_EQ(MainWindowPlacement({640, 480}), QPoint(0, 0));
    EXPECT_EQ(MainWindowPlacement({1024, 768}), QPoint(112, 84));
}

TEST_F(MainWindowTest, BothPanelsCarryTheirNamesTagsAndPlaces)
{
    TConsoleCore formCore(*app);
    TCardMainForm form(formCore);
    EXPECT_EQ(form.windowTitle(), "计算机多路Corvanta");
    EXPECT_EQ(form.size(), QSize(800, 600));

    // These are the first panel's control names. Each control of the second panel has the same
    // name with "1" appended, so PlayerPanel1 becomes PlayerPanel11 and ButtonNormal becomes
    // ButtonNormal1.
    const QStringList firstNames = {
        "PlayerPanel1",       "LabelFileName1",   "LabelDuration1",   "LabelTimeLen1",
        "LabelRepeat1",       "LabelDeviceName1", "CheckBoxRandom1",  "VULeft1",
        "VURight1",           "Notebook1",        "ListView1",        "FileListView1",
        "TrackBarPos1",       "ScrollBarVolume1", "ButtonPlay1",      "ButtonNext1",
        "MenuSpeedButtonOP1", "ButtonNormal",     "LabelTimedState1", "LabelSoundWarning1"};
    for (const QString& name : firstNames) {
        const QString copy = name + "1";
        EXPECT_TRUE(form.findChild<QWidget*>(name)) << qPrintable(name);
        EXPECT_TRUE(form.findChild<QWidget*>(copy)) << qPrintable(copy);
    }
    EXPECT_EQ(form.Panel(0)->objectName(), "PlayerPanel1");
    EXPECT_EQ(form.Panel(1)->objectName(), "PlayerPanel11");
    EXPECT_EQ(form.Panel(0)->x(), 28);
    EXPECT_EQ(form.Panel(1)->x(), 406);
    EXPECT_EQ(form.Panel(0)->size(), QSize(345, 450));

    // The suffix is "1" for player 0 and "11" for player 1, and each control's Tag holds its
    // player index.
    for (int p = 0; p < PlayerCount; ++p) {
        const QString s = p == 0 ? "1" : "11";
        for (const char* base :
             {"PlayerPanel", "Notebook", "ListView", "FileListView", "ScrollBarVolume",
              "TrackBarPos", "CheckBoxRandom", "MenuSpeedButtonOP"})
            EXPECT_EQ(form.findChild<QWidget*>(base + s)->property("Tag").toInt(), p)
                << qPrintable(base + s);
        EXPECT_EQ(form.Slot(p).DeviceName->text(), p == 0 ? "［播放器一］" : "［播放器二］");
        EXPECT_EQ(form.Slot(p).FileName->text(), AppTitle);
    }
    // The second panel's transport buttons carry Tags 1 to 5 in the order Play, Pause, Stop, Pre,
    // Next, and names[tag - 1] maps each Tag to its button.
    for (int tag = 1; tag <= 5; ++tag) {
        const char* names[] = {"ButtonPlay", "ButtonPause", "ButtonStop", "ButtonPre",
                               "ButtonNext"};
        EXPECT_EQ(form.findChild<QWidget*>(QString(names[tag - 1]) + "11")->property("Tag"), tag);
    }
    EXPECT_EQ(kvtest::control<QTreeWidget>(form, "ListViewComm")->property("Tag").toInt(), 2);
    EXPECT_EQ(kvtest::control<QTabWidget>(form, "spSkinPageControl1")->count(), 2);
    EXPECT_EQ(kvtest::control<QTabWidget>(form, "spSkinPageControl1")->tabText(1), "全呼广播");
    EXPECT_EQ(kvtest::control<QTabWidget>(form, "spSkinPageControl1")->currentIndex(), 0);
}

TEST_F(MainWindowTest, StartUpSettingDecidesModeChecksTicksAndPage)
{
    // Player 0 starts in timed mode and player 1 does not, so the two players take opposite
    // states.
    app->Settings.Players[0].StartUp = true;
    app->Settings.Players[1].StartUp = false;
    TConsoleCore formCore(*app);
    TCardMainForm form(formCore);

    EXPECT_TRUE(form.Core().Info(0).TimedRunning);
    EXPECT_FALSE(form.Core().Info(1).TimedRunning);
    // Both menus show the same checks. Item 0 is checked run, item 1 is checked stop, and the
    // all-players item 2 has neither check.
    for (int m = 0; m < 2; ++m) {
        EXPECT_TRUE(kvtest::runItem(form, m, 0)->isChecked());
        EXPECT_FALSE(kvtest::stopItem(form, m, 0)->isChecked());
        EXPECT_FALSE(kvtest::runItem(form, m, 1)->isChecked());
        EXPECT_TRUE(kvtest::stopItem(form, m, 1)->isChecked());
        EXPECT_FALSE(kvtest::runItem(form, m, 2)->isChecked());
        EXPECT_FALSE(kvtest::stopItem(form, m, 2)->isChecked());
        EXPECT_EQ(kvtest::runItem(form, m, 2)->text(), "所有播放器");
    }
    // The all-call ticks are the inverse of timed running: only the player that is not running
    // timed is ticked.
    EXPECT_FALSE(form.AllCallTicked(0));
    EXPECT_TRUE(form.AllCallTicked(1));
    // The timed player opens on page 0 and the other player opens on page 1.
    EXPECT_EQ(form.Slot(0).Notebook->currentIndex(), 0);
    EXPECT_EQ(form.Slot(1).Notebook->currentIndex(), 1);
    EXPECT_EQ(form.Slot(0).Panel->title(), "一楼大厅[日库模板]");
    EXPECT_EQ(form.Slot(1).Panel->title(), "二楼大厅");
    EXPECT_EQ(kvtest::control<QListWidget>(form, "CheckListBoxComm")->item(1)->text(),
              "二楼大厅 ［播放器二］");
}

TEST_F(MainWindowTest, ClosingIsRefusedWhileLockedAndKeptOpenOnNo)
{
    TConsoleCore formCore(*app);
    TCardMainForm form(formCore);
    form.show();

    // While the window is locked, closing is refused with one information message and no question
    // is asked.
    kvtest::action(form, "ID_SET_Lock")->setChecked(true);
    EXPECT_FALSE(form.close());
    ASSERT_EQ(operatorAnswers.messages.size(), 1);
    EXPECT_EQ(operatorAnswers.messages[0].text, "程序已经锁定,请解锁后才能退出！");
    EXPECT_EQ(operatorAnswers.messages[0].icon, MsgIcon::Information);
    EXPECT_EQ(operatorAnswers.messages[0].title, AppTitle);

    kvtest::action(form, "ID_SET_Lock")->setChecked(false);
    // Answering No keeps the window shown and the clock timer running.
    operatorAnswers.answers = {MsgAnswer::No};
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(operatorAnswers.messages.last().text, "是否要退出Velmoran程序？");
    EXPECT_TRUE(form.Core().ClockTimer()->isActive());

    operatorAnswers.answers = {MsgAnswer::Yes};
    // Answering Yes closes the window and stops both timers.
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.Core().ClockTimer()->isActive());
    EXPECT_FALSE(form.Core().LevelTimer()->isActive());
}

TEST_F(MainWindowTest, TheAsPlayedLogTellsANormalExit)
{
    QTemporaryDir logs;
    // The log is redirected to a temporary folder, and the last line of the test restores the
    // default.
    PlayLog::SetFolder(logs.path());
    const auto logText = [] {
        QFile file(PlayLog::FileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    {
        TConsoleCore formCore(*app);
        TCardMainForm form(formCore);
        form.show();
        kvtest::action(form, "ID_SET_Lock")->setChecked(false);
        operatorAnswers.answers = {MsgAnswer::No};
        EXPECT_FALSE(form.close());
        // A refused close writes no exit entry.
        EXPECT_FALSE(logText().contains("程序退出"));
        operatorAnswers.answers = {MsgAnswer::Yes};
        EXPECT_TRUE(form.close());
    }
    // The log is checked after the form's scope ends, once the Yes has closed the window.
    EXPECT_TRUE(logText().contains("程序退出 操作员退出程序")) << qPrintable(logText());
    PlayLog::SetFolder(QString());
}

// A skin chosen at run time and then the first one again: every control looks as it did,
// the status bar's clock too (a readout that paints the plain colour behind it).
TEST_F(MainWindowTest, EveryStyleComesBackAfterASkinRoundTrip)
{
    const QString skins = QStringLiteral(KV_BIN_DIR "/Skins/");
    TConsoleCore formCore(*app);
    TCardMainForm form(formCore);
    form.show();
    QLabel* timeLabel = kvtest::control<QLabel>(form, "LabelCurrTime");
    // An ASSERT inside this lambda ends only the lambda, not the test. The loop gives queued style
    // and repaint events a chance to run before anything is grabbed.
    const auto apply = [](const QString& file) {
        ASSERT_TRUE(ApplySkinFile(file)) << qPrintable(file);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };
    // The clock shows the bar behind it: its corner is the colour of the bar beside it
    // (the default skin's bar is a top-to-bottom gradient).
    const auto clockSeeThrough = [&form, timeLabel] {
        const QImage bar = form.statusBar()->grab().toImage();
        const QPoint corner = timeLabel->mapTo(form.statusBar(), QPoint(1, 1));
        // Both pixels lie in the same row, so with a top-to-bottom gradient they match only where
        // the clock paints nothing of its own.
        return bar.pixel(corner) == bar.pixel(corner - QPoint(2, 0));
    };
    for (const char* other : {"light.skn", "dark.skn"}) {
        SCOPED_TRACE(other);
        apply(skins + "default.skn");
        EXPECT_TRUE(clockSeeThrough());
        const QImage clock = timeLabel->grab().toImage();
        const QImage bar = form.statusBar()->grab().toImage();
        apply(skins + other);
        // If the other skin left the clock unchanged, the round-trip comparison below would prove
        // nothing.
        EXPECT_NE(timeLabel->grab().toImage(), clock) << "the other skin shows";
        apply(skins + "default.skn");
        EXPECT_TRUE(clockSeeThrough());
        EXPECT_EQ(timeLabel->grab().toImage(), clock);
        EXPECT_EQ(form.statusBar()->grab().toImage(), bar);
    }
    // The fixture's teardown does not reset the application style sheet, so it is reset here.
    qApp->setStyleSheet(QString());
}

TEST_F(MainWindowTest, TimersStartOnlyAtTheFirstDisplay)
{
    TConsoleCore formCore(*app);
    TCardMainForm form(formCore);
    // Building the form starts no timer. The first show starts the clock timer, which fills the
    // time label from the fixture's fixed time.
    EXPECT_FALSE(form.Core().ClockTimer()->isActive());
    EXPECT_FALSE(form.Core().PositionTimer()->isActive());
    form.show();
    EXPECT_TRUE(form.Core().ClockTimer()->isActive());
    EXPECT_EQ(form.Core().ClockTimer()->interval(), 500);
    EXPECT_EQ(form.Core().PositionTimer()->interval(), 200);
    EXPECT_EQ(form.Core().LevelTimer()->interval(), 100);
    EXPECT_EQ(kvtest::control<QLabel>(form, "LabelCurrTime")->text(), "10:00:00");
    EXPECT_EQ(kvtest::control<QLabel>(form, "LabelCurrDate")->text(), "2026年 03月 05日 周四");
}

TEST_F(MainWindowTest, CopyDataWithAnUnknownOperationChangesNothing)
{
    QFile audio(programDir.path() + "/a.wav");
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.close();
    TConsoleCore formCore(*app);
    TCardMainForm form(formCore);
    // The path is sent as UTF-8 with a trailing NUL.
    const QByteArray path = audio.fileName().toUtf8() + '\0';
    // The frame's number holds the player in its upper 16 bits and the operation in its lower 16
    // bits. Operation 0 adds a file and 1 removes it, so operation 2 for player 0 and operation 7
    // for player 1 are both unknown.
    form.HandleFrame({LocalMessaging::KindCopyData, 2u, path});
    form.HandleFrame({LocalMessaging::KindCopyData, (1u << 16) | 7u, path});
    EXPECT_EQ(form.Slot(0).FileList->topLevelItemCount(), 0);
    EXPECT_EQ(form.Slot(1).FileList->topLevelItemCount(), 0);
    // No list file is written either.
    EXPECT_FALSE(QFile::exists(ConfigDir() + "AudList00.AUD"));
    EXPECT_FALSE(QFile::exists(ConfigDir() + "AudList01.AUD"));
}

TEST_F(MainWindowTest, RandomBoxesSurviveARestartAndLoadingWritesNothing)
{
    {
        TConsoleCore formCore(*app);
        TCardMainForm form(formCore);
        // The box is clicked inside a scope, so its first form is gone before the restart.
        form.Slot(1).Random->click();
        EXPECT_TRUE(form.Slot(1).Random->isChecked());
    }
    // The configuration file is read before the second form loads, to show that loading rewrites
    // nothing.
    const QByteArray before = [] {
        QFile f(ConfigFileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    TConsoleCore againCore(*app);
    TCardMainForm again(againCore);
    EXPECT_FALSE(again.Slot(0).Random->isChecked());
    EXPECT_TRUE(again.Slot(1).Random->isChecked());
    QFile after(ConfigFileName());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

TEST_F(MainWindowTest, CopyDataAddsAndRemovesAFileAndSavesTheList)
{
    QFile audio(programDir.path() + "/Bell.wav");
    ASSERT_TRUE(audio.open(QIODevice::WriteOnly));
    audio.close();
    TConsoleCore formCore(*app);
    TCardMainForm form(formCore);
    const QByteArray path = audio.fileName().toUtf8() + '\0';
    // Player 1, operation 0: this adds the file.
    form.HandleFrame({LocalMessaging::KindCopyData, (1u << 16) | 0u, path});
    ASSERT_EQ(form.Slot(1).FileList->topLevelItemCount(), 1);
    EXPECT_EQ(form.Core().List(1).Paths().value(0), audio.fileName());
    // Saved once the frames pause.
    EXPECT_FALSE(QFile::exists(ConfigDir() + "AudList01.AUD"));
    EXPECT_TRUE(QTest::qWaitFor([] { return QFile::exists(ConfigDir() + "AudList01.AUD"); },
                                TPlayList::SaveDelayMs * 3));

    // Operation 1 removes the same path, and the list becomes empty again.
    form.HandleFrame({LocalMessaging::KindCopyData, (1u << 16) | 1u, path});
    EXPECT_EQ(form.Slot(1).FileList->topLevelItemCount(), 0);
    EXPECT_TRUE(form.Core().List(1).Paths().isEmpty());
}

TEST_F(MainWindowTest, AudioSlotsFollowTheCardListAndAreFreedOnClosing)
{
    app->Settings.Players[0].Device = 5; // two cards: card 1
    app->Settings.Players[1].Device = 0;
    TConsoleCore formCore(*app);
    TCardMainForm form(formCore);
    // The names come from the null output's two cards, each given a bracketed ordinal.
    EXPECT_EQ(app->Cards.Names, QStringList({"[一]Card1", "[二]Card2"}));
    for (int p = 0; p < PlayerCount; ++p) {
        ASSERT_TRUE(form.Core().Channel(p));
        EXPECT_EQ(form.Core().Channel(p)->Tag, p);
        EXPECT_EQ(form.Core().Player(p).Mixer->Tag, p);
        EXPECT_TRUE(form.Core().Channel(p)->FileName().isEmpty());
    }
    EXPECT_EQ(form.Core().Player(0).Mixer->DeviceIndex(), 1);
    EXPECT_EQ(form.Core().Player(1).Mixer->DeviceIndex(), 0);

    form.show();
    kvtest::action(form, "ID_SET_Lock")->setChecked(false); // as after a sign-in
    operatorAnswers.answers = {MsgAnswer::Yes};
    ASSERT_TRUE(form.close());
    // Closing frees both the channel and the mixer, so their pointers read null afterwards.
    EXPECT_EQ(form.Core().Channel(0), nullptr);
    EXPECT_EQ(form.Core().Player(1).Mixer, nullptr);
}

TEST_F(MainWindowTest, FilesAddedToAListAreMeasured)
{
    const QString wav = programDir.path() + "/tone.wav";
    // The fixture is a 3-second clip, so its duration column should settle at 00:03.
    ASSERT_TRUE(QFile::copy(kvtest::fixture("audio/u8_mono_11k_3s.wav"), wav));
    TConsoleCore formCore(*app);
    TCardMainForm form(formCore);
    form.HandleFrame({LocalMessaging::KindCopyData, 0u, wav.toUtf8() + '\0'});
    ASSERT_EQ(form.Slot(0).FileList->topLevelItemCount(), 1);
    // Measured off the main thread: unknown until the answer comes.
    QTreeWidgetItem* entry = form.Slot(0).FileList->topLevelItem(0);
    EXPECT_EQ(entry->text(1), "--:--");
    // The test waits up to ten seconds for the measurement to arrive.
    EXPECT_TRUE(QTest::qWaitFor([&] { return entry->text(1) == "00:03"; }, 10000))
        << entry->text(1).toStdString();
}
