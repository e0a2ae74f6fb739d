// Day rules: which rule applies to a player on a date, and the library it reads then.
#include "DayRules.h"
#include "ScheduleRows.h"

#include <gtest/gtest.h>

namespace
{
TDayRule rule(const char* id, const char* name, QDate first, QDate last, int player = AllPlayers,
              bool yearly = false, TDayRuleKind kind = TDayRuleKind::DayOff, int weekDay = 0)
{
    TDayRule r = kvtest::dayRule(name, first, last, yearly, player);
    r.RuleID = id;
    r.Kind = kind;
    r.WeekDay = weekDay;
    return r;
}

constexpr int Friday = 6; // the week libraries count 1 = Sunday
} // namespace

TEST(DayRules, TheRuleThatAppliesToAPlayerOnADate)
{
    const TDayRule nationalDay =
        rule("00000001", "国庆节", QDate(2026, 10, 1), QDate(2026, 10, 7), AllPlayers, true);
    const TDayRule leapDay =
        rule("00000002", "闰日", QDate(2024, 2, 29), QDate(2024, 2, 29), AllPlayers, true);
    const TDayRule winter = rule("00000003", "寒假", QDate(2026, 12, 30), QDate(2027, 1, 3));
    const TDayRule yardWork =
        rule("00000004", "操场施工", QDate(2026, 10, 8), QDate(2026, 10, 9), 1);
    const TDayRule makeUp = rule("00000005", "国庆调休", QDate(2026, 10, 10), QDate(2026, 10, 10),
                                 AllPlayers, false, TDayRuleKind::MakeUp, Friday);
    const TDayRule yearlyMakeUp = rule("00000006", "补课", QDate(2025, 10, 3), QDate(2025, 10, 3),
                                       AllPlayers, true, TDayRuleKind::MakeUp, Friday);
    const TDayRule player0Off =
        rule("00000007", "一号停用", QDate(2026, 10, 10), QDate(2026, 10, 10), 0);
    const TDayRule yearEnd =
        rule("00000008", "跨年", QDate(2025, 12, 31), QDate(2026, 1, 1), AllPlayers, true);
    const QList<TDayRule> rules = {nationalDay, leapDay,      winter,     yardWork,
                                   makeUp,      yearlyMakeUp, player0Off, yearEnd};
    const struct {
        QDate date;
        int player;
        const char* expected; // the rule's name, or null for none
    } cases[] = {
        // A day off for all, every year from its first on, not before.
        {QDate(2026, 10, 1), 0, "国庆节"},
        {QDate(2031, 10, 7), 1, "国庆节"},
        {QDate(2031, 10, 8), 1, nullptr},
        {QDate(2025, 10, 1), 0, nullptr},
        // 29 February: in leap years only.
        {QDate(2024, 2, 29), 0, "闰日"},
        {QDate(2028, 2, 29), 1, "闰日"},
        {QDate(2027, 2, 28), 0, nullptr},
        {QDate(2027, 3, 1), 0, nullptr},
        // A range across the new year, once.
        {QDate(2026, 12, 31), 0, "寒假"},
        {QDate(2027, 1, 3), 1, "寒假"},
        {QDate(2027, 12, 31), 0, "跨年"},
        {QDate(2027, 1, 4), 0, nullptr},
        // A yearly range across the new year: from its first year on, not the January before.
        {QDate(2030, 1, 1), 0, "跨年"},
        {QDate(2025, 1, 1), 0, nullptr},
        // For one player only.
        {QDate(2026, 10, 8), 1, "操场施工"},
        {QDate(2026, 10, 8), 0, nullptr},
        // A rule for one player beats the one for all.
        {QDate(2026, 10, 10), 0, "一号停用"},
        {QDate(2026, 10, 10), 1, "国庆调休"},
        // A make-up day beats a repeating holiday on the same date.
        {QDate(2027, 10, 3), 0, "补课"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString() + " player " +
                     std::to_string(c.player));
        const auto found = RuleOfDate(rules, c.player, c.date);
        if (!c.expected)
            EXPECT_FALSE(found) << found->Name.toStdString();
        else
            EXPECT_EQ(found ? found->Name : QString(), QString::fromUtf8(c.expected));
    }
    // The clash the designer shows: every rule on the date, the one that applies first.
    const QList<TDayRule> clash = RulesOnDate(rules, 0, QDate(2027, 10, 3));
    ASSERT_EQ(clash.size(), 2);
    EXPECT_EQ(clash[1].Name, "国庆节");
}

TEST(DayRules, RulesOverlapWhenTheyShareAPlayerAndADateInAnyYear)
{
    const TDayRule nationalDay =
        rule("1", "国庆节", QDate(2020, 10, 1), QDate(2020, 10, 7), AllPlayers, true);
    const struct {
        TDayRule other;
        bool overlaps;
    } cases[] = {
        // A single year's rule inside a later year's occurrence of a yearly one.
        {rule("2", "运动会", QDate(2031, 10, 7), QDate(2031, 10, 9)), true},
        {rule("2", "运动会", QDate(2031, 10, 8), QDate(2031, 10, 9)), false},
        // Before the yearly rule's first year.
        {rule("2", "旧假", QDate(2019, 10, 1), QDate(2019, 10, 1)), false},
        // A rule for one player meets a rule for all; two different players never meet.
        {rule("2", "一号", QDate(2026, 10, 3), QDate(2026, 10, 3), 0), true},
        // Two yearly rules, one from a later year.
        {rule("2", "补课", QDate(2025, 10, 5), QDate(2025, 10, 5), AllPlayers, true), true},
        {rule("2", "元旦", QDate(2021, 1, 1), QDate(2021, 1, 1), AllPlayers, true), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.other.Name.toStdString() + " " + c.other.First.toString().toStdString());
        EXPECT_EQ(RulesOverlap(nationalDay, c.other), c.overlaps);
        EXPECT_EQ(RulesOverlap(c.other, nationalDay), c.overlaps);
    }
    // 29 February meets a yearly rule only in a leap year, however far off.
    const TDayRule leapDay = rule("3", "闰日", QDate(2024, 2, 29), QDate(2024, 2, 29), 1, true);
    EXPECT_TRUE(RulesOverlap(leapDay, rule("4", "二月底", QDate(2027, 2, 27), QDate(2027, 3, 2),
                                           1, true)));
    EXPECT_FALSE(RulesOverlap(leapDay, rule("4", "二月底", QDate(2027, 2, 27), QDate(2027, 3, 2),
                                            1)));
    EXPECT_FALSE(RulesOverlap(rule("5", "一号", QDate(2026, 5, 1), QDate(2026, 5, 1), 0),
                              rule("6", "二号", QDate(2026, 5, 1), QDate(2026, 5, 1), 1)));
}

TEST(DayRules, TheLibraryAPlayerReadsUnderTheRule)
{
    const QDate saturday(2026, 10, 10);
    const TDayRule off = rule("00000001", "国庆节", saturday, saturday);
    const TDayRule makeUp = rule("00000002", "国庆调休", saturday, saturday, AllPlayers, false,
                                 TDayRuleKind::MakeUp, Friday);
    const struct {
        int templateType;
        std::optional<TDayRule> rule;
        std::optional<TLibraryRef> expected;
    } cases[] = {
        {TemplateWeek, std::nullopt, TLibraryRef{"WEEK07", "01"}},
        {TemplateWeek, makeUp, TLibraryRef{"WEEK06", "01"}},
        {TemplateDay, makeUp, TLibraryRef{"DAY00", "00"}},
        {TemplateMonth, makeUp, TLibraryRef{"MONTH10", "02"}},
        {TemplateYear, makeUp, TLibraryRef{"YEAR1010", "03"}},
        {TemplateWeek, off, std::nullopt},
        {TemplateDay, off, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.templateType);
        const auto library = LibraryUnderRule(c.templateType, LibraryWeekDay(saturday),
                                              saturday.day(), saturday.month(), c.rule);
        ASSERT_EQ(bool(library), bool(c.expected));
        if (library) {
            EXPECT_EQ(library->Id, c.expected->Id);
            EXPECT_EQ(library->EventType, c.expected->EventType);
        }
    }
    EXPECT_EQ(DayRuleText(off), "今日休息: 国庆节");
    EXPECT_EQ(DayRuleText(makeUp), "今日调休: 按星期五上课");
}

namespace
{
using DayRuleTable = kvtest::BackendTest;
} // namespace

TEST_P(DayRuleTable, RulesAreStoredChangedAndDeletedAndTheTableRefusesWhatNoRuleIs)
{
    const TDatabase schedule = TDatabase::open(dataDir, ScheduleDatabase);
    TDayRule off = rule("", "国庆节", QDate(2026, 10, 1), QDate(2026, 10, 7), AllPlayers, true);
    off.Uid = "cn-national-day@example.org";
    const TDayRule makeUp = rule("", "国庆调休", QDate(2026, 10, 10), QDate(2026, 10, 10), 1, false,
                                 TDayRuleKind::MakeUp, Friday);
    {
        TTransaction t(schedule);
        off.RuleID = InsertDayRule(schedule, off);
        InsertDayRule(schedule, makeUp);
        t.commit();
    }
    QList<TDayRule> rules = ReadDayRules(schedule);
    ASSERT_EQ(rules.size(), 2);
    EXPECT_EQ(rules[0], off);
    EXPECT_EQ(rules[1].Name, "国庆调休");
    EXPECT_EQ(rules[1].WeekDay, Friday);
    EXPECT_EQ(rules[1].PlayerId, 1);

    off.Last = QDate(2026, 10, 8);
    UpdateDayRule(schedule, off);
    DeleteDayRule(schedule, rules[1].RuleID);
    rules = ReadDayRules(schedule);
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules[0], off);

    // A last date before the first, a make-up day without its weekday, a UID twice.
    TDayRule backwards = off;
    backwards.Uid.clear();
    backwards.Last = QDate(2026, 9, 30);
    TDayRule noWeekDay = makeUp;
    noWeekDay.WeekDay = 0;
    for (const TDayRule& bad : {backwards, noWeekDay, off}) {
        SCOPED_TRACE(bad.Name.toStdString());
        TTransaction t(schedule);
        EXPECT_THROW(InsertDayRule(schedule, bad), EDatabaseError);
    }
    EXPECT_EQ(ReadDayRules(schedule).size(), 1);
}

KV_BOTH_BACKENDS(DayRuleTable);
