// The events page: the checks before an event is added, numbering, the pending file
// list, and deleting files and events.
#include "DesignUtils.h"
#include "DesignerFixture.h"
#include "ModifyEventUnit.h"
#include "EventDeletion.h"
#include "OtherSchemaVersion.h"
#include "PlayTimesUnit.h"

#include <QSqlQuery>
#include <QTableView>

using EventEditorTest = DesignerFixture;

TEST_F(EventEditorTest, TheChecksComeInOrderAndARefusalStoresNothing)
{
    open();
    const QString a = makeFile("a.mp3");
    struct Case {
        QString name;
        QStringList files;
        QTime start, end;
        QString message;
    };
    // Each case passes the checks before the one it trips. The empty name is reported even with no
    // file and equal times; next comes a missing file, then the times, where an equal end and an
    // end one second before the start both fail.
    const QList<Case> cases = {
        {"", {}, QTime(8, 0), QTime(8, 0), "事件名称不能为空,请输入事件名称！"},
        {"早操", {}, QTime(8, 0), QTime(8, 0), "请为事件增加播放文件！"},
        {"早操", {a}, QTime(8, 0), QTime(8, 0), "结束时间必须大于开始时间!"},
        {"早操", {a}, QTime(8, 0, 1), QTime(8, 0), "结束时间必须大于开始时间!"},
    };
    for (const Case& c : cases) {
        operatorAnswers.messages.clear();
        // Clear empties the pending list, so files from an earlier case do not carry over.
        form->spSkinButtonClear->click();
        addEvent(c.name, c.start, c.end, c.files);
        // Exactly one information message for each refused add.
        ASSERT_EQ(operatorAnswers.messages.size(), 1) << qPrintable(c.message);
        EXPECT_EQ(operatorAnswers.messages[0].text, c.message);
        EXPECT_EQ(operatorAnswers.messages[0].title, "Corvanta");
        EXPECT_EQ(operatorAnswers.messages[0].icon, MsgIcon::Information);
    }
    // No case reached the tables.
    EXPECT_TRUE(rows("EventLib", {"EventID"}).isEmpty());
}

TEST_F(EventEditorTest, AnEventIsNumberedStoredWithItsFilesAndTheEditorCleared)
{
    open();
    form->SpinEditVolume->setValue(70);
    // Play mode 2 and volume 70 are stored with the event.
    form->ComboBoxPlayMode->setCurrentIndex(2);
    const QString a = makeFile("a.mp3"), b = makeFile("b.wav");
    // Files chosen as b then a are numbered in that order, b as 0001 and a as 0002, each played
    // once; the first event takes number 00000001.
    addEvent("早操", QTime(10, 20, 30), QTime(10, 40, 50), {b, a});
    EXPECT_TRUE(operatorAnswers.messages.isEmpty());
    EXPECT_EQ(rows("EventLib", {"EventID", "EventName", "StartTime", "EndTime", "PlayMode",
                                "Volume", "Comment"}),
              QStringList{"00000001|早操|10:20:30|10:40:50|2|70|"});
    EXPECT_EQ(rows("FileLib", {"EventID", "PlayDegree", "AudioFile", "PlayTimes"}),
              (QStringList{"00000001|0001|" + b + "|1", "00000001|0002|" + a + "|1"}));
    // The seconds and the volume stay; the rest is cleared.
    EXPECT_EQ(form->spSkinEditEventName->text(), "");
    EXPECT_EQ(form->ComboBoxPlayMode->currentIndex(), 0);
    const QList<int> times = {
        form->spSkinSpinEditBegin_H->value(), form->spSkinSpinEditBegin_M->value(),
        form->spSkinSpinEditBegin_S->value(), form->spSkinSpinEditEnd_H->value(),
        form->spSkinSpinEditEnd_M->value(),   form->spSkinSpinEditEnd_S->value()};
    EXPECT_EQ(times, (QList<int>{0, 0, 30, 0, 0, 50}));
    EXPECT_EQ(form->SpinEditVolume->value(), 70);
    EXPECT_EQ(form->spSkinListBoxPlayFile->count(), 0);
    // The new event is current and the file grid shows its files.
    EXPECT_EQ(form->DBGridFilelib->model()->rowCount(), 2);
    EXPECT_EQ(form->DBGridFilelib->model()->index(0, 0).data().toString(), "早操");
}

TEST_F(EventEditorTest, ATakenNameIsRefusedWithoutUsingANumberAndAQuoteIsPartOfAName)
{
    open();
    const QString a = makeFile("a.mp3");
    // The quote is stored as part of the name, neither cut nor doubled.
    addEvent("O'Brien", QTime(8, 0), QTime(8, 5), {a});
    // The second add puts a into the cleared editor again and is refused for the name; its number
    // is not used up, so the next event gets 00000002.
    addEvent("O'Brien", QTime(9, 0), QTime(9, 5), {a});
    EXPECT_EQ(messageTexts(), QStringList{"事件名称已经存在，请重新输入！"});
    EXPECT_EQ(form->spSkinListBoxPlayFile->count(), 1); // the editor keeps its contents
    form->spSkinEditEventName->setText("O'Neil");
    // Adds the event with the file still pending from the refused attempt.
    form->spSkinButtonAddEvent->click();
    EXPECT_EQ(rows("EventLib", {"EventID", "EventName"}),
              (QStringList{"00000001|O'Brien", "00000002|O'Neil"}));
}

TEST_F(EventEditorTest, AFolderAddedTwiceStopsAtTheSecondCopyOfItsFirstFile)
{
    open();
    // The folder holds two audio files and a picture, which the audio filter leaves out.
    makeFile("music/one.mp3");
    makeFile("music/two.wav");
    makeFile("music/cover.jpg");
    form->ChooseFolder = [this] { return programDir.path() + "/music"; };
    form->spSkinButtonAddDir->click();
    form->spSkinButtonAddDir->click();
    // Two additions give four entries: each audio file twice.
    ASSERT_EQ(form->spSkinListBoxPlayFile->count(), 4);
    const QString first = form->spSkinListBoxPlayFile->item(0)->text();
    const QString second = form->spSkinListBoxPlayFile->item(1)->text();
    form->spSkinEditEventName->setText("课间");
    // End hour 1 puts the end after the start, so only writing the files fails.
    form->spSkinSpinEditEnd_H->setValue(1);
    form->spSkinButtonAddEvent->click();
    EXPECT_EQ(messageTexts(), QStringList{"数据保存失败，请检查输入的数据！"});
    // The event and the rows before the repeated file stay; the editor keeps its list.
    EXPECT_EQ(rows("EventLib", {"EventName"}), QStringList{"课间"});
    // Writing stops at the third entry, a second copy of the first file: the event row and the two
    // file rows written before it remain.
    EXPECT_EQ(rows("FileLib", {"PlayDegree", "AudioFile"}),
              (QStringList{"0001|" + first, "0002|" + second}));
    EXPECT_EQ(form->spSkinListBoxPlayFile->count(), 4);
}

TEST_F(EventEditorTest, ThePendingListTakesAChosenFileOnceAndDeletesTheSelectedEntry)
{
    open();
    const QString a = makeFile("a.mp3"), b = makeFile("b.mp3");
    form->ChooseFiles = [&] { return QStringList{a, b}; };
    form->spSkinButtonAdd->click();
    // The upper-case path counts as a, which is already listed, so the list stays at two.
    form->ChooseFiles = [&] { return QStringList{a.toUpper(), b}; };
    form->spSkinButtonAdd->click();
    ASSERT_EQ(form->spSkinListBoxPlayFile->count(), 2);
    form->spSkinListBoxPlayFile->clearSelection();
    form->spSkinListBoxPlayFile->setCurrentRow(-1);
    form->spSkinButtonDelete->click(); // nothing selected: nothing happens
    EXPECT_EQ(form->spSkinListBoxPlayFile->count(), 2);
    // Deleting the last row moves the selection to the row before it.
    form->spSkinListBoxPlayFile->setCurrentRow(1);
    form->spSkinButtonDelete->click();
    ASSERT_EQ(form->spSkinListBoxPlayFile->count(), 1);
    EXPECT_EQ(form->spSkinListBoxPlayFile->currentRow(), 0);
    form->spSkinButtonClear->click();
    EXPECT_EQ(form->spSkinListBoxPlayFile->count(), 0);
}

TEST(DesignAudioFiles, TheExtensionMustOccurInTheAudioList)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        bool audio;
    };
    // An extension passes when it occurs in the audio list, in either case: mp and raw pass while
    // ogg and mp4 do not, and a name with no extension or with a bare dot fails.
    for (const Case& c :
         {Case{"x.mp3", true}, Case{"x.MP1", true}, Case{"x.mp", true}, Case{"x.raw", true},
          Case{"x.ogg", false}, Case{"x", false}, Case{"x.", false}, Case{"x.mp4", false}}) {
        const QString path = dir.path() + "/" + c.name;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        EXPECT_EQ(IsDesignAudioFile(path), c.audio) << c.name;
        QFile::remove(path);
    }
    // A path that does not exist fails despite its audio extension.
    EXPECT_FALSE(IsDesignAudioFile(dir.path() + "/missing.mp3"));
}

TEST(DesignAudioFiles, AFolderGivesItsOwnFilesFirstAndSkipsHiddenFolders)
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/";
    auto make = [&](const QString& relative) {
        QDir().mkpath(QFileInfo(root + relative).path());
        QFile f(root + relative);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    };
    make("sub/deep/c.mp3");
    make("sub/b.wma");
    // A hidden folder is skipped, while a hidden file in the folder itself is kept.
    make(".hidden/h.mp3");
    make(".own.mp3");
    make("a.mp3");
    // A link back up is entered once only.
    QFile::link(root, root + "sub/loop");
    QStringList files;
    ASSERT_TRUE(CollectAudioFiles(root, files));
    // The folder's own two files come first in no set order, so they are sorted before comparing;
    // the subfolder follows, with its own file before the file of its deeper folder.
    QStringList own = files.mid(0, 2);
    own.sort();
    EXPECT_EQ(own, (QStringList{root + ".own.mp3", root + "a.mp3"}));
    EXPECT_EQ(files.mid(2), (QStringList{root + "sub/b.wma", root + "sub/deep/c.mp3"}));

    QStringList untouched{"kept"};
    // A missing folder returns false and leaves the list as it was.
    EXPECT_FALSE(CollectAudioFiles(root + "missing/", untouched));
    EXPECT_EQ(untouched, QStringList{"kept"});
}

TEST(DesignAudioFiles, TheOpenDialogOffersAudioVideoAndAllFiles)
{
    const QStringList filters = DesignOpenFilters();
    ASSERT_EQ(filters.size(), 3);
    // The audio filter lists patterns in both lower and upper case.
    EXPECT_TRUE(filters[0].startsWith("音频文件") && filters[0].contains("*.midi") &&
                filters[0].contains("*.MP3"));
    EXPECT_TRUE(filters[1].startsWith("视频文件") && filters[1].contains("*.dat"));
    EXPECT_TRUE(filters[2].startsWith("所有文件"));
}

TEST_F(EventEditorTest, FilesAreAddedToTheCurrentEventAndDeletedOnYesOnly)
{
    open();
    const QString a = makeFile("a.mp3"), b = makeFile("b.mp3"), c = makeFile("c.mp3");
    addEvent("午休", QTime(12, 0), QTime(12, 30), {a, b});
    // Refused with a message and no write.
    form->spSkinButtonAddFile->click(); // empty pending list
    EXPECT_EQ(messageTexts(), QStringList{"请为事件加入要播放的文件！"});

    form->TableFilelib->first(); // 0001 a
    // One recorded No: the first delete is declined and the next question gets Yes.
    operatorAnswers.answers = {MsgAnswer::No};
    form->spSkinButtonDeleteFile->click();
    form->spSkinButtonDeleteFile->click(); // Yes
    EXPECT_EQ(rows("FileLib", {"PlayDegree", "AudioFile"}), QStringList{"0002|" + b});
    // The freed number is taken again.
    form->ChooseFiles = [&] { return QStringList{c}; };
    form->spSkinButtonAdd->click();
    // The pending list is emptied once its file is added.
    form->spSkinButtonAddFile->click();
    EXPECT_EQ(rows("FileLib", {"PlayDegree", "AudioFile"}),
              (QStringList{"0001|" + c, "0002|" + b}));
    EXPECT_EQ(form->spSkinListBoxPlayFile->count(), 0);
}

TEST_F(EventEditorTest, DeletingAnEventRemovesItsFilesAndEntriesAndNothingElse)
{
    const QString dir = DataDir();
    // Event 00000002 also has a DAY00 entry; its file and that entry must survive.
    kvtest::addEvent(dir, "00000001", "a", "08:00:00", "08:10:00");
    kvtest::addEvent(dir, "00000002", "b", "09:00:00", "09:10:00");
    kvtest::addFile(dir, "00000001", "0001", "/a.mp3");
    kvtest::addFile(dir, "00000002", "0001", "/b.mp3");
    kvtest::addEntry(dir, "WEEK02", "00000001", 0, "01");
    kvtest::addEntry(dir, "DAY00", "00000001", 1, "00");
    kvtest::addEntry(dir, "DAY00", "00000002", 1, "00");
    open();
    form->TableEventLib->first();
    operatorAnswers.answers = {MsgAnswer::No};
    // The recorded No declines the first deletion; the second click is answered Yes.
    form->spSkinButtonDeleteEvent->click();
    EXPECT_EQ(rows("EventLib", {"EventID"}).size(), 2);
    form->spSkinButtonDeleteEvent->click();
    EXPECT_EQ(rows("EventLib", {"EventID"}), QStringList{"00000002"});
    EXPECT_EQ(rows("FileLib", {"EventID"}), QStringList{"00000002"});
    EXPECT_EQ(rows("Timerlib", {"EventID"}), QStringList{"00000002"});
    // The window's open event table is updated as well.
    EXPECT_EQ(form->TableEventLib->recordCount(), 1);
}

TEST_F(EventEditorTest, AFailedEventDeletionLeavesEverythingAsItWas)
{
    const QString dir = DataDir();
    kvtest::addEvent(dir, "00000001", "a", "08:00:00", "08:10:00");
    kvtest::addFile(dir, "00000001", "0001", "/a.mp3");
    kvtest::addEntry(dir, "DAY00", "00000001", 0, "00");
    // The last step fails: the event's row cannot go.
    {
        // Opened in its own scope, so the connection is closed before the deletion runs.
        const TDatabase db = TDatabase::open(dir, ScheduleDatabase);
        QSqlQuery q(db.connection());
        ASSERT_TRUE(q.exec("CREATE TRIGGER keep BEFORE DELETE ON EventLib "
                           "BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    }
    // The file and entry rows deleted before the refused step come back with it, so all three
    // tables keep their rows.
    EXPECT_THROW(DeleteEventEverywhere(dir, "00000001"), EDatabaseError);
    EXPECT_EQ(rows("EventLib", {"EventID"}).size(), 1);
    EXPECT_EQ(rows("FileLib", {"EventID"}).size(), 1);
    EXPECT_EQ(rows("Timerlib", {"EventID"}).size(), 1);
}

TEST_F(EventEditorTest, ASchemaOfAnotherVersionIsRefusedWithWhatToDoAndNothingIsStored)
{
    for (const bool older : {true, false}) {
        SCOPED_TRACE(older ? "older" : "newer");
        operatorAnswers.messages.clear();
        // Each round sets the schema to an older or a newer version before the window opens, and
        // the window reports the refusal when it opens.
        const kvtest::OtherSchemaVersion other(DataDir(), ScheduleDatabase, older);
        open();
        ASSERT_EQ(operatorAnswers.messages.size(), 1);
        const QString& text = operatorAnswers.messages[0].text;
        EXPECT_TRUE(text.contains(other.refusal())) << qPrintable(text);
        // The add after the refusal must change nothing; the window is closed before what is
        // stored is read.
        addEvent("早操", QTime(8, 0), QTime(8, 30), {makeFile("a.mp3")});
        form.reset();
        EXPECT_EQ(other.stored(), other.expectedStored());
    }
    EXPECT_TRUE(rows("EventLib", {"EventID"}).isEmpty());
}

TEST_F(EventEditorTest, AnEventNameIsTypedInThirtyCharactersAndAStoredFiftyShownWhole)
{
    open();
    const QString a = makeFile("a.mp3");
    struct Case {
        QString typed;
        QString stored; // the edit takes no more than thirty characters
    };
    // Thirty characters pass whole; a thirty-first typed character is dropped, so 31 become 30.
    const QList<Case> cases = {
        {QString(30, QChar(0x8BFE)), QString(30, QChar(0x8BFE))},
        {QString(31, QChar(0x665A)), QString(30, QChar(0x665A))},
    };
    QStringList stored;
    for (const Case& c : cases) {
        addEvent(c.typed, QTime(8, 0), QTime(8, 30), {a});
        stored.append(c.stored);
    }
    EXPECT_TRUE(operatorAnswers.messages.isEmpty()) << qPrintable(messageTexts().join('\n'));
    EXPECT_EQ(rows("EventLib", {"EventName"}), stored);

    // A name of the fifty characters the column holds, written by other means, is shown
    // whole in the change dialog, and a library entry keeps a copy of the whole name.
    const QString fifty(50, QChar(0x5348));
    // Written directly, bypassing the thirty-character edit; refresh and last make it the current
    // event.
    kvtest::addEvent(DataDir(), "00000009", fifty, "09:00:00", "09:30:00");
    form->TableEventLib->refresh();
    form->TableEventLib->last();
    ASSERT_EQ(form->TableEventLib->fieldByName("EventName").asString(), fifty);
    whenShown<TModifyEventForm>([&](TModifyEventForm& d) {
        EXPECT_EQ(d.Fields.Name->text(), fifty);
        d.spSkinButtonExit->click();
    });
    form->spSkinButtonModifyEvent->click();
    // Page 1 holds the day library, whose add button copies the current event into Timerlib.
    form->spSkinPageControl1->setCurrentIndex(1);
    button("spSkinButtonAddDayLib")->click();
    EXPECT_EQ(rows("Timerlib", {"EventName"}), QStringList{fifty});
}

// Every write the tables refuse is told to the operator; the log keeps the cause and the
// tables stay as they were.
TEST_F(EventEditorTest, ARefusedWriteAlwaysTellsTheOperator)
{
    const QString dir = DataDir();
    kvtest::addEvent(dir, "00000001", "早操", "08:00:00", "08:10:00");
    kvtest::addFile(dir, "00000001", "0001", "/a.mp3", 2);
    kvtest::addEntry(dir, "DAY00", "00000001", 0, "00");
    struct Case {
        const char* refused; // the trigger's event and table
        std::function<void()> steps;
        QString message;
    };
    // Each case installs a trigger that refuses one write, then runs the steps that attempt it:
    // deleting a file, an event or a library entry, adding an entry, or changing a play count from
    // 2 to 5.
    const QList<Case> cases = {
        {"BEFORE DELETE ON FileLib", [&] { form->spSkinButtonDeleteFile->click(); },
         DeleteFailedText},
        {"BEFORE DELETE ON EventLib", [&] { form->spSkinButtonDeleteEvent->click(); },
         DeleteFailedText},
        {"BEFORE DELETE ON Timerlib",
         [&] {
             form->spSkinPageControl1->setCurrentIndex(1);
             button("spSkinButtonDeleteDayLib")->click();
         },
         DeleteFailedText},
        {"BEFORE INSERT ON Timerlib",
         [&] {
             form->spSkinPageControl1->setCurrentIndex(1);
             form->ComboBoxDayPlayer->setCurrentIndex(1);
             button("spSkinButtonAddDayLib")->click();
         },
         SaveFailedText},
        {"BEFORE UPDATE ON FileLib",
         [&] {
             whenShown<TPlayTimesForm>([](TPlayTimesForm& d) {
                 d.spSkinSpinEditPlayTimes->setValue(5);
                 d.spSkinButtonOk->click();
             });
             form->DBGridFilelibDblClick();
         },
         ChangeFailedText},
    };
    // All three tables as one list, to show that a refused write leaves nothing changed.
    const auto everything = [this] {
        return rows("EventLib", {"EventID", "EventName"}) +
               rows("FileLib", {"EventID", "AudioFile", "PlayTimes"}) +
               rows("Timerlib", {"ID", "EventID", "PlayerId"});
    };
    const QStringList before = everything();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        {
            // The trigger is made on a connection that is closed before the window opens its own.
            const TDatabase db = TDatabase::open(dir, ScheduleDatabase);
            QSqlQuery q(db.connection());
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER refuse %1 "
                                              "BEGIN SELECT RAISE(ABORT, 'refused by a rule'); END")
                                   .arg(c.refused)));
        }
        // The window is opened anew for each case, after its trigger exists.
        open();
        form->TableEventLib->first();
        operatorAnswers.messages.clear();
        // Recording starts just before the steps, so the cause found in the log comes from them.
        const kvtest::LogRecorder log;
        c.steps();
        ASSERT_FALSE(operatorAnswers.messages.isEmpty());
        EXPECT_EQ(operatorAnswers.messages.last().text, c.message);
        EXPECT_EQ(operatorAnswers.messages.last().icon, MsgIcon::Information);
        EXPECT_EQ(operatorAnswers.messages.last().title, "Corvanta");
        EXPECT_FALSE(log.lines("refused by a rule").isEmpty());
        // The window is closed before the tables are read and the trigger is dropped.
        form.reset();
        EXPECT_EQ(everything(), before);
        const TDatabase db = TDatabase::open(dir, ScheduleDatabase);
        ASSERT_TRUE(QSqlQuery(db.connection()).exec("DROP TRIGGER refuse"));
    }
}
