// The three dialogs of the events page: changing an event, a play count, the play order.
#include "AdjustOrderUnit.h"
#include "DesignerFixture.h"
#include "ModifyEventUnit.h"
#include "PlayTimesUnit.h"

#include <QTableView>
#include <QTest>
#include <QTreeWidget>

namespace
{
// Fixture with one stored event, 08:00 to 08:10 in play mode 1 at volume 100, holding three files;
// the event is made current so the dialogs open on it.
class DialogsTest : public DesignerFixture
{
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        const QString dir = DataDir();
        kvtest::addEvent(dir, "00000001", "早操", "08:00:00", "08:10:00", 1, 100);
        // The last argument is the play count: a, b and c are played 1, 2 and 3 times under play
        // orders 0001 to 0003.
        kvtest::addFile(dir, "00000001", "0001", "/m/a.mp3", 1);
        kvtest::addFile(dir, "00000001", "0002", "/m/b.mp3", 2);
        kvtest::addFile(dir, "00000001", "0003", "/m/c.mp3", 3);
        open();
        form->TableEventLib->first();
    }
    QString eventRow()
    {
        return rows("EventLib", {"StartTime", "EndTime", "PlayMode", "Volume"}).value(0);
    }
};
} // namespace

TEST_F(DialogsTest, ChangingTheVolumeAsksAndStoresOnYesOnly)
{
    for (MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
        operatorAnswers.messages.clear();
        operatorAnswers.answers = {answer};
        // The dialog opens on the event: its name cannot be edited, the play mode is 1 and the end
        // minute is 10.
        whenShown<TModifyEventForm>([](TModifyEventForm& d) {
            EXPECT_EQ(d.Fields.Name->text(), "早操");
            EXPECT_TRUE(d.Fields.Name->isReadOnly());
            EXPECT_EQ(d.Fields.PlayMode->currentIndex(), 1);
            EXPECT_EQ(d.Fields.End[1]->value(), 10);
            d.Fields.Volume->setValue(80);
            d.spSkinButtonOk->click();
        });
        form->spSkinButtonModifyEvent->click();
        EXPECT_EQ(messageTexts(), QStringList{"数据已经改变，是否要保存？"});
        EXPECT_EQ(eventRow(),
                  answer == MsgAnswer::Yes ? "08:00:00|08:10:00|1|80" : "08:00:00|08:10:00|1|100");
    }
}

TEST_F(DialogsTest, AnEndNotAfterTheStartKeepsTheDialogOpen)
{
    bool stayedOpen = false;
    // Begin becomes 09:00:00 and end 09:00:00 too, with its seconds left at 0: an end equal to the
    // start is refused.
    whenShown<TModifyEventForm>([&](TModifyEventForm& d) {
        d.Fields.Begin[0]->setValue(9);
        d.Fields.End[0]->setValue(9);
        d.Fields.End[1]->setValue(0);
        d.spSkinButtonOk->click();
        stayedOpen = d.isVisible();
        d.spSkinButtonExit->click();
    });
    form->spSkinButtonModifyEvent->click();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(messageTexts(), QStringList{"结束时间必须大于开始时间!"});
    EXPECT_EQ(eventRow(), "08:00:00|08:10:00|1|100");
}

TEST_F(DialogsTest, OkWithoutAChangeClosesEachDialogAndWritesNothing)
{
    // Snapshot of the file rows, to compare with once all three dialogs have closed.
    const QStringList files = rows("FileLib", {"PlayDegree", "AudioFile", "PlayTimes"});
    whenShown<TModifyEventForm>([](TModifyEventForm& d) { d.spSkinButtonOk->click(); });
    form->spSkinButtonModifyEvent->click();
    whenShown<TPlayTimesForm>([](TPlayTimesForm& d) { d.spSkinButtonOk->click(); });
    form->ButtonModifyRepeat->click();
    whenShown<TAdjustOrderForm>([](TAdjustOrderForm& d) { d.spSkinButtonOk->click(); });
    form->spSkinButtonAdjustOrder->click();
    EXPECT_TRUE(operatorAnswers.messages.isEmpty());
    EXPECT_EQ(eventRow(), "08:00:00|08:10:00|1|100");
    EXPECT_EQ(rows("FileLib", {"PlayDegree", "AudioFile", "PlayTimes"}), files);
}

TEST_F(DialogsTest, APlayCountIsTypedInDigitsAndStoredOnYes)
{
    // Makes b current, so the double-click opens its play count.
    form->TableFilelib->moveTo(1); // b, 2 plays
    whenShown<TPlayTimesForm>([](TPlayTimesForm& d) {
        EXPECT_EQ(d.spSkinSpinEditPlayTimes->value(), 2);
        d.spSkinSpinEditPlayTimes->selectAll();
        // The letters and the minus are refused and 1 and 5 are taken; the 6 is refused as a third
        // digit, which leaves 15.
        QTest::keyClicks(d.spSkinSpinEditPlayTimes, "1x-56");
        EXPECT_EQ(d.spSkinSpinEditPlayTimes->text(), "15"); // two digits at most
        d.spSkinButtonOk->click();
    });
    form->DBGridFilelibDblClick();
    EXPECT_EQ(messageTexts(), QStringList{"播放次数已经改变，是否要保存？"});
    EXPECT_EQ(rows("FileLib", {"PlayTimes"}), (QStringList{"1", "15", "3"}));
}

TEST_F(DialogsTest, MovingTheLastFileToTheTopKeepsThePlayDegrees)
{
    whenShown<TAdjustOrderForm>([](TAdjustOrderForm& d) {
        QTreeWidget* list = d.ListViewPlayList;
        ASSERT_EQ(list->topLevelItemCount(), 3);
        EXPECT_EQ(list->topLevelItem(2)->text(0), "/m/c.mp3");
        EXPECT_EQ(list->topLevelItem(2)->text(1), "3");
        // Counted as the file grid counts the play order.
        EXPECT_EQ(list->topLevelItem(0)->text(2), "0001");
        EXPECT_EQ(list->topLevelItem(2)->text(2), "0003");
        list->topLevelItem(2)->setSelected(true);
        // Two moves bring c from the last row to the top; the third finds it already first.
        d.spSkinButtonUp->click();
        d.spSkinButtonUp->click();
        d.spSkinButtonUp->click(); // already first: only the focus
        EXPECT_EQ(list->topLevelItem(0)->text(0), "/m/c.mp3");
        EXPECT_TRUE(list->topLevelItem(0)->isSelected());
        d.spSkinButtonOk->click();
    });
    form->spSkinButtonAdjustOrder->click();
    EXPECT_EQ(messageTexts(), QStringList{"播放次序已经改变，是否要保存？"});
    // The play order numbers stay 0001 to 0003 in place while the files move with their play
    // counts: c with 3 now comes first, then a with 1 and b with 2.
    EXPECT_EQ(rows("FileLib", {"PlayDegree", "AudioFile", "PlayTimes"}),
              (QStringList{"0001|/m/c.mp3|3", "0002|/m/a.mp3|1", "0003|/m/b.mp3|2"}));
    EXPECT_EQ(form->DBGridFilelib->model()->index(0, 3).data().toString(), "/m/c.mp3");
}

TEST(AdjustOrderDialog, UpWithoutASelectionOnlyFocusesTheList)
{
    TAdjustOrderForm dialog;
    dialog.SetFiles({{"/a.mp3", 1}, {"/b.mp3", 1}});
    dialog.show();
    // The window must be active for the focus checks below to hold.
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.spSkinButtonUp->setFocus();
    // With nothing selected, neither Up nor Down moves a file.
    dialog.spSkinButtonUp->click();
    dialog.spSkinButtonDown->click();
    EXPECT_EQ(dialog.Files()[0].AudioFile, "/a.mp3");
    EXPECT_TRUE(dialog.ListViewPlayList->hasFocus());
    EXPECT_TRUE(dialog.ListViewPlayList->selectedItems().isEmpty());
}
