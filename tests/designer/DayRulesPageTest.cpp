// The page of day rules: adding, changing and deleting a rule through its dialog, the
// checks that keep the dialog open, the overlaps the grid shows and the rule of a date.
#include "DayRuleUnit.h"
#include "DesignerFixture.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QTableWidget>

namespace
{
// Fixture that opens the window with the day-rules tab current before each test, with helpers that
// read the stored rules and the grid's cells.
class DayRulesPageTest : public DesignerFixture
{
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        open();
        // Making the tab current is what has the page read its rules; the tests that add rows
        // later switch away and back to read them again.
        form->spSkinPageControl1->setCurrentWidget(form->TabSheetOfDayRules);
    }
    // Each DayRule row as its seven fields joined by "|" in the order listed, so yearly, player,
    // kind and weekday appear as numbers.
    QStringList stored()
    {
        return rows("DayRule", {"RuleName", "FirstDate", "LastDate", "Yearly", "PlayerId",
                                "RuleKind", "WeekDay"});
    }
    QString cell(int row, int column) const
    {
        return form->GridDayRules->item(row, column)->text();
    }
    // Fills the dialog: name, dates, kind (0 day off, 1 make-up), weekday index in the list
    // (1 = 星期一 … 7 = 星期日), player index (0 = all), every year.
    static void fill(TDayRuleForm& d, const QString& name, QDate first, QDate last, int kind = 0,
                     int weekDay = 0, int player = 0, bool yearly = false)
    {
        d.EditRuleName->setText(name);
        d.DateEditFirst->setDate(first);
        d.DateEditLast->setDate(last);
        d.ComboBoxRuleKind->setCurrentIndex(kind);
        d.ComboBoxWeekDay->setCurrentIndex(weekDay);
        d.ComboBoxRulePlayer->setCurrentIndex(player);
        d.CheckBoxYearly->setChecked(yearly);
    }
};
} // namespace

TEST_F(DayRulesPageTest, TheChecksKeepTheDialogOpenInOrderAndAValidRuleIsStored)
{
    // Each refused case trips one check. The first has no name and also reversed dates, yet only
    // the name message is expected, so the name is checked first. The second names the rule but
    // ends a day before it starts. The third has valid dates but a make-up kind with weekday index
    // 0.
    const struct {
        const char* name;
        QDate first;
        QDate last;
        int kind;
        int weekDay;
        const char* message;
    } refused[] = {
        {"", QDate(2026, 10, 1), QDate(2026, 9, 30), 1, 0, "规则名称不能为空,请输入规则名称！"},
        {"国庆节", QDate(2026, 10, 1), QDate(2026, 9, 30), 1, 0, "最后一天不能早于第一天!"},
        {"国庆调休", QDate(2026, 10, 10), QDate(2026, 10, 10), 1, 0, "调休日请选择按星期几上课！"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.message);
        // Cleared each round so messageTexts() holds only this case's message.
        operatorAnswers.messages.clear();
        bool stayedOpen = false;
        // Queued before the click, since the click runs the dialog modally and only returns once
        // it closes; still visible after Ok means the check refused it, and Exit then closes it.
        whenShown<TDayRuleForm>([&](TDayRuleForm& d) {
            fill(d, QString::fromUtf8(c.name), c.first, c.last, c.kind, c.weekDay);
            d.spSkinButtonOk->click();
            stayedOpen = d.isVisible();
            d.spSkinButtonExit->click();
        });
        form->ButtonAddDayRule->click();
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(messageTexts(), QStringList{QString::fromUtf8(c.message)});
    }
    // None of the three refusals left a row behind.
    EXPECT_TRUE(stored().isEmpty());

    // A make-up Saturday for the second player, running as Friday (stored as 6: the week
    // libraries count from Sunday); a new rule is saved without a question.
    operatorAnswers.messages.clear();
    // Three player entries: "all" plus the two players the fixture sets; index 2 is stored as
    // PlayerId 1, and the unchecked box as Yearly 0.
    whenShown<TDayRuleForm>([&](TDayRuleForm& d) {
        EXPECT_EQ(d.windowTitle(), "添加节假日规则");
        EXPECT_EQ(d.ComboBoxRulePlayer->count(), 3);
        fill(d, "国庆调休", QDate(2026, 10, 10), QDate(2026, 10, 10), 1, 5, 2);
        d.spSkinButtonOk->click();
    });
    form->ButtonAddDayRule->click();
    EXPECT_TRUE(operatorAnswers.messages.isEmpty());
    EXPECT_EQ(stored(), QStringList{"国庆调休|2026-10-10|2026-10-10|0|1|1|6"});
    ASSERT_EQ(form->GridDayRules->rowCount(), 1);
    // Column 2 spells out the kind with its weekday, and column 3 the player's name.
    EXPECT_EQ(cell(0, 2), "调休，按星期五上课");
    EXPECT_EQ(cell(0, 3), "播放器二");

    // Cancel stores nothing.
    whenShown<TDayRuleForm>([&](TDayRuleForm& d) {
        fill(d, "元旦", QDate(2027, 1, 1), QDate(2027, 1, 1));
        d.spSkinButtonExit->click();
    });
    form->ButtonAddDayRule->click();
    EXPECT_EQ(stored().size(), 1);
}

TEST_F(DayRulesPageTest, AChangeIsStoredOnYesOnlyAndADeletionAfterTheQuestion)
{
    kvtest::addDayRule(DataDir(), "国庆节", "2026-10-01", "2026-10-07", true);
    // The page reads its rules when the tab becomes current, so it is left first to make the
    // switch back a change.
    form->spSkinPageControl1->setCurrentIndex(0);
    form->spSkinPageControl1->setCurrentWidget(form->TabSheetOfDayRules); // reads again
    ASSERT_EQ(form->GridDayRules->rowCount(), 1);
    form->GridDayRules->selectRow(0);
    for (MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
        operatorAnswers.messages.clear();
        // One recorded answer for the save question that the dialog's Ok raises: No first, then
        // Yes, so only the second pass moves the last date to 2026-10-08.
        operatorAnswers.answers = {answer};
        whenShown<TDayRuleForm>([](TDayRuleForm& d) {
            EXPECT_EQ(d.windowTitle(), "修改节假日规则");
            EXPECT_EQ(d.EditRuleName->text(), "国庆节");
            EXPECT_TRUE(d.CheckBoxYearly->isChecked());
            d.DateEditLast->setDate(QDate(2026, 10, 8));
            d.spSkinButtonOk->click();
        });
        form->ButtonModifyDayRule->click();
        EXPECT_EQ(messageTexts(), QStringList{"数据已经改变，是否要保存？"});
        EXPECT_EQ(stored(),
                  QStringList{answer == MsgAnswer::Yes ? "国庆节|2026-10-01|2026-10-08|1|-1|0|"
                                                       : "国庆节|2026-10-01|2026-10-07|1|-1|0|"});
    }
    // Deletion opens no dialog, only the question: after No the row stays, after Yes it goes, and
    // the grid follows.
    for (MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
        operatorAnswers.answers = {answer};
        form->ButtonDeleteDayRule->click();
        EXPECT_EQ(stored().size(), answer == MsgAnswer::Yes ? 0 : 1);
    }
    EXPECT_EQ(form->GridDayRules->rowCount(), 0);
}

TEST_F(DayRulesPageTest, TheGridShowsOverlapsAndTheLabelTheRuleOfTheChosenDate)
{
    // The yearly rule dated 2020 recurs on 2026-10-06 and -07, days that the sports rule for the
    // player passed as 1 also covers; the New Year rule meets neither, so only its row has an
    // empty column 5.
    kvtest::addDayRule(DataDir(), "国庆节", "2020-10-01", "2020-10-07", true);
    kvtest::addDayRule(DataDir(), "运动会", "2026-10-06", "2026-10-09", false, 1);
    kvtest::addDayRule(DataDir(), "元旦", "2021-01-01", "2021-01-01", true);
    form->spSkinPageControl1->setCurrentIndex(0);
    form->spSkinPageControl1->setCurrentWidget(form->TabSheetOfDayRules);
    ASSERT_EQ(form->GridDayRules->rowCount(), 3);
    EXPECT_EQ(cell(0, 5), "运动会");
    EXPECT_EQ(cell(1, 5), "国庆节");
    EXPECT_EQ(cell(2, 5), "");

    const struct {
        QDate date;
        int player; // index in the list: 0 all, 1 the first player, 2 the second
        const char* text;
    } cases[] = {
        {QDate(2026, 10, 6), 2, "这一天适用: 运动会（休息）；同一天的 国庆节（休息） 不起作用。"},
        {QDate(2026, 10, 6), 1, "这一天适用: 国庆节（休息）"},
        {QDate(2026, 10, 6), 0, "这一天适用: 国庆节（休息）"},
        {QDate(2026, 10, 9), 1, "这一天没有规则，按模板播放。"},
    };
    // The label follows both the date and the player. On 2026-10-06 the sports rule wins only for
    // index 2, and the label names the yearly rule it overrides; index 1 and all players get only
    // the yearly rule. On 2026-10-09 the yearly rule (October 1 to 7) has ended and the sports
    // rule is not for index 1.
    for (const auto& c : cases) {
        form->DateEditRuleDay->setDate(c.date);
        form->ComboBoxRuleDayPlayer->setCurrentIndex(c.player);
        EXPECT_EQ(form->LabelRuleOfDay->text(), QString::fromUtf8(c.text));
    }
}

TEST_F(DayRulesPageTest, ACalendarIsImportedOnceAndABrokenOneWritesNothingAndSaysWhere)
{
    const QString school = KV_FIXTURES_DIR "/holidays/school-2026-2027.ics";
    form->ChooseCalendar = [&] { return school; };
    form->ButtonImportDayRules->click();
    EXPECT_EQ(messageTexts().value(0), "日历已导入：新增 5 条规则，0 条原已有。");
    EXPECT_EQ(form->GridDayRules->rowCount(), 5);
    operatorAnswers.messages.clear();
    // A second import of the same calendar finds all five rules already present and adds none.
    form->ButtonImportDayRules->click();
    EXPECT_EQ(messageTexts().value(0), "日历已导入：新增 0 条规则，5 条原已有。");
    EXPECT_EQ(stored().size(), 5);

    operatorAnswers.messages.clear();
    form->ChooseCalendar = [] {
        return QStringLiteral(KV_FIXTURES_DIR "/holidays/broken-missing-end.ics");
    };
    form->ButtonImportDayRules->click();
    EXPECT_TRUE(
        messageTexts().value(0).startsWith("日历文件无法导入，没有写入任何规则：\n第 13 行"))
        << qPrintable(messageTexts().value(0));
    EXPECT_EQ(stored().size(), 5);

    // Cancelled in the file dialog: nothing asked, nothing told.
    operatorAnswers.messages.clear();
    form->ChooseCalendar = [] { return QString(); };
    form->ButtonImportDayRules->click();
    EXPECT_TRUE(operatorAnswers.messages.isEmpty());
}
