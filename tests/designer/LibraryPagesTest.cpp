// The library pages: which entries the entry grid shows, adding the current event to a
// library for a player with its refusals, and deleting an entry.
#include "DesignerFixture.h"

#include <QTabWidget>
#include <QTableView>

namespace
{
// The fixture seeds two events in the data folder before open(), so the event grid has rows when
// the form loads; the add tests below store event 00000001, the row that first() makes current.
class LibraryPagesTest : public DesignerFixture
{
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        // Events are written straight to the data folder before open() so that the form reads them
        // when it loads.
        kvtest::addEvent(DataDir(), "00000001", "早操", "08:00:00", "08:10:00");
        kvtest::addEvent(DataDir(), "00000002", "午休", "12:00:00", "12:30:00");
        open();
        // The add buttons on the library pages act on the current event row, so this makes
        // 00000001 the event every add in these tests stores.
        form->TableEventLib->first();
    }
    // Rows in the entry grid of one library page; the tag is the page index less one (page 1 is
    // tag 0, page 4 is tag 3), as the tests below pair them.
    int entriesShown(int tag) const { return form->EntryGrids[tag]->model()->rowCount(); }
};
} // namespace

TEST_F(LibraryPagesTest, TheWindowOpensOnTheEventsPageWithBothPlayersInEveryList)
{
    EXPECT_EQ(form->spSkinPageControl1->currentIndex(), 0);
    const QStringList titles = {"事件设计", "日库设计", "周库设计", "月库设计", "年库设计"};
    for (int i = 0; i < titles.size(); ++i)
        EXPECT_EQ(form->spSkinPageControl1->tabText(i), titles[i]);
    for (QComboBox* list : {form->ComboBoxDayPlayer, form->ComboBoxWeekPlayer,
                            form->ComboBoxMonthPlayer, form->ComboBoxYearPlayer}) {
        // Each player list holds one item per player; the fixture's form has two players, so a
        // count other than two stops the loop for that list.
        ASSERT_EQ(list->count(), 2) << qPrintable(list->objectName());
        EXPECT_EQ(list->itemText(1), "播放器二");
        EXPECT_EQ(list->currentIndex(), 0);
    }
    EXPECT_EQ(form->spSkinComboBoxWeekList->itemText(0), "周  库");
    // Index 0 stands for the whole month library type, so the 31 days follow at indexes 1 to 31
    // and index n is day n.
    EXPECT_EQ(form->spSkinComboBoxMonthList->count(), 32);
    EXPECT_EQ(form->spSkinComboBoxMonthList->itemText(31), "三十一号");
    EXPECT_EQ(form->spSkinComboBoxYearList_D->itemText(20), "二十号");
    EXPECT_EQ(form->spSkinComboBoxYearList_M->itemText(12), "十二月");
}

// Adding the same event twice to one library for one player stores one row and shows a refusal;
// the same library for the second player takes a second row, with PlayerId 1 instead of 0.
TEST_F(LibraryPagesTest, AnEventStandsOnceInALibraryPerPlayer)
{
    form->spSkinPageControl1->setCurrentIndex(2);
    form->spSkinComboBoxWeekList->setCurrentIndex(2); // 星期一
    button("spSkinButton1")->click();
    button("spSkinButton1")->click();
    // Only one message: the first click stored its row silently and the second was refused.
    EXPECT_EQ(messageTexts(), QStringList{"此事件已添加到了当前库！"});
    form->ComboBoxWeekPlayer->setCurrentIndex(1);
    button("spSkinButton1")->click();
    EXPECT_EQ(rows("Timerlib", {"ID", "EventID", "PlayerId", "EventType", "EventName"}),
              (QStringList{"WEEK02|00000001|0|01|早操", "WEEK02|00000001|1|01|早操"}));
    EXPECT_EQ(entriesShown(1), 2);
    // The entry grid names the library type in column 0 and the player in column 2 rather than
    // showing the stored codes.
    EXPECT_EQ(form->EntryGrids[1]->model()->index(1, 0).data().toString(), "周库");
    EXPECT_EQ(form->EntryGrids[1]->model()->index(1, 2).data().toString(), "播放器二");
}

// Index 0 of each choice list stands for a whole library type, not one library, and each page
// refuses to add there with its own message and stores nothing.
TEST_F(LibraryPagesTest, AWholeLibraryTypeIsNoPlaceForAnEntry)
{
    struct Case {
        int page;
        QAbstractButton* add;
        QString message;
    };
    form->spSkinPageControl1->setCurrentIndex(4);
    // The year page is shown first so its month list can be set; the day list stays on index 0.
    form->spSkinComboBoxYearList_M->setCurrentIndex(3); // a month without a day
    const QList<Case> cases = {
        {2, button("spSkinButton1"), "请在星期列表中选择具体星期几！"},
        {3, button("spSkinButton3"), "请在月列表中选择具体几号！"},
        {4, button("spSkinButton5"), "请在月/日框中选择具体月和日"},
    };
    for (const Case& c : cases) {
        if (c.page != 4)
            form->spSkinPageControl1->setCurrentIndex(c.page);
        // Cleared before each click so that each case sees only the message its own click raised.
        operatorAnswers.messages.clear();
        c.add->click();
        EXPECT_EQ(messageTexts(), QStringList{c.message});
    }
    EXPECT_TRUE(rows("Timerlib", {"ID"}).isEmpty());
}

// Each page builds its own key: the day page stores DAY00 with type 00, month index 31 gives
// MONTH31 with type 02, and year month 2 with day 30 gives YEAR0230 with type 03, both parts as
// two digits. The year key is built from the list positions, so 二月 三十号 is stored as given.
TEST_F(LibraryPagesTest, EachPageStoresItsKeyAndShowsItsLibrary)
{
    form->spSkinPageControl1->setCurrentIndex(1);
    button("spSkinButtonAddDayLib")->click();
    form->spSkinPageControl1->setCurrentIndex(3);
    form->spSkinComboBoxMonthList->setCurrentIndex(31);
    button("spSkinButton3")->click();
    form->spSkinPageControl1->setCurrentIndex(4);
    form->spSkinComboBoxYearList_M->setCurrentIndex(2);  // 二月
    form->spSkinComboBoxYearList_D->setCurrentIndex(30); // 三十号
    button("spSkinButton5")->click();
    EXPECT_EQ(rows("Timerlib", {"ID", "EventType"}),
              (QStringList{"DAY00|00", "MONTH31|02", "YEAR0230|03"}));
    // With YEAR0230 still chosen the year grid shows that one entry.
    EXPECT_EQ(entriesShown(3), 1);
    // 十二月 with the day list on 月库 names no library; the month's first entry shows
    // the whole type again.
    form->spSkinComboBoxYearList_D->setCurrentIndex(0);
    form->spSkinComboBoxYearList_M->setCurrentIndex(12);
    EXPECT_EQ(entriesShown(3), 0);
    form->spSkinComboBoxYearList_M->setCurrentIndex(0);
    // Month back on index 0 shows the whole year type, whose only entry is YEAR0230.
    EXPECT_EQ(entriesShown(3), 1);
    form->spSkinPageControl1->setCurrentIndex(1);
    EXPECT_EQ(entriesShown(0), 1);
    EXPECT_EQ(form->EntryGrids[0]->model()->index(0, 0).data().toString(), "日库");
}

// One entry per library type, all for event 00000001. The recorder answers No only once; the three
// later confirmations delete their entries, so only DAY00, whose question came first, survives.
TEST_F(LibraryPagesTest, DeletingAnEntryAsksTheSameQuestionOnEveryPageAndKeepsTheEvent)
{
    kvtest::addEntry(DataDir(), "DAY00", "00000001", 0, "00");
    kvtest::addEntry(DataDir(), "WEEK03", "00000001", 0, "01");
    kvtest::addEntry(DataDir(), "MONTH03", "00000001", 0, "02");
    kvtest::addEntry(DataDir(), "YEAR0303", "00000001", 0, "03");
    // Entries written straight to the data folder reach the grids only after this refresh.
    form->TableTimerlib->refresh();
    QAbstractButton* deletes[4] = {button("spSkinButtonDeleteDayLib"), button("spSkinButton2"),
                                   button("spSkinButton4"), button("spSkinButton6")};
    operatorAnswers.answers = {MsgAnswer::No};
    for (int tag = 0; tag < 4; ++tag) {
        // Delete button tag belongs to page tag + 1, so each click acts on the page just shown.
        form->spSkinPageControl1->setCurrentIndex(tag + 1);
        deletes[tag]->click();
    }
    EXPECT_EQ(rows("Timerlib", {"ID"}), QStringList{"DAY00"}); // the first answer was No
    EXPECT_EQ(messageTexts(), QStringList(4, "是否真的要删除日库中的事件吗？"));
    // The year entry was deleted by the fourth click, so this click finds nothing to delete and
    // asks nothing; the count stays at four.
    button("spSkinButton6")->click(); // an empty page asks nothing
    EXPECT_EQ(operatorAnswers.messages.size(), 4);
    // Deleting library entries removes neither event from EventLib.
    EXPECT_EQ(rows("EventLib", {"EventID"}).size(), 2);
}

// Deleting the current event also removes its entries from every library and for every player:
// here one day entry for player 0 and one week entry for player 1.
TEST_F(LibraryPagesTest, DeletingAnEventEmptiesEveryLibraryPage)
{
    kvtest::addEntry(DataDir(), "DAY00", "00000001", 0, "00");
    kvtest::addEntry(DataDir(), "WEEK03", "00000001", 1, "01");
    form->TableTimerlib->refresh();
    form->spSkinButtonDeleteEvent->click();
    for (int page = 1; page <= 2; ++page) {
        form->spSkinPageControl1->setCurrentIndex(page);
        EXPECT_EQ(entriesShown(page - 1), 0);
    }
}

// Without the fixture and with no events in the data folder, the day page's add button shows no
// message at all.
TEST(LibraryPagesEmpty, WithNoEventsAddingDoesNothing)
{
    QTemporaryDir programDir;
    SetProgramDir(programDir.path());
    SetupDataFolder(DataDir());
    kvtest::MessageRecorder operatorAnswers;
    {
        // The form lives in its own block so that it is destroyed before the check and before the
        // program folder is cleared.
        TDeSignForm form;
        form.SetPlayerCount(2);
        form.show();
        form.spSkinPageControl1->setCurrentIndex(1);
        form.AddButtons[0]->click();
    }
    EXPECT_TRUE(operatorAnswers.messages.isEmpty());
    SetProgramDir(QString());
}
