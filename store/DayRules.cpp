#include "DayRules.h"

#include "ScheduleNumbering.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace
{
const char* const DateFormat = "yyyy-MM-dd";

// The date of `year` with the month and day of `date`; invalid when the year has no such
// day (29 February).
QDate inYear(const QDate& date, int year)
{
    return QDate(year, date.month(), date.day());
}

// Which of two rules that cover a date applies: the higher rank.
auto rank(const TDayRule& rule)
{
    return std::make_tuple(rule.PlayerId != AllPlayers, !rule.Yearly,
                           rule.Kind == TDayRuleKind::MakeUp, rule.First, rule.RuleID);
}

// The dates a rule covers in the occurrence that starts in `year`: none (an invalid
// pair) before its first year, in another year for a rule of one year, and where the
// year has no 29 February for a yearly rule that starts on it; one that ends on it ends
// on 28 February.
std::pair<QDate, QDate> occurrence(const TDayRule& rule, int year)
{
    if (!rule.First.isValid() || !rule.Last.isValid() || year < rule.First.year() ||
        (!rule.Yearly && year != rule.First.year()))
        return {};
    if (!rule.Yearly)
        return {rule.First, rule.Last};
    const int span = rule.Last.year() - rule.First.year();
    const QDate first = inYear(rule.First, year);
    if (!first.isValid())
        return {};
    QDate last = inYear(rule.Last, year + span);
    if (!last.isValid()) // 29 February in a common year
        last = QDate(year + span, 2, 28);
    return {first, last};
}
} // namespace

bool RuleCovers(const TDayRule& rule, const QDate& date)
{
    if (!rule.First.isValid() || !rule.Last.isValid() || !date.isValid())
        return false;
    // The occurrences that may hold the date: those starting from the date's year back
    // to the one whose end year reaches it.
    const int span = rule.Last.year() - rule.First.year();
    for (int year = date.year(); year >= date.year() - span - 1; --year) {
        const auto [first, last] = occurrence(rule, year);
        if (first.isValid() && first <= date && date <= last)
            return true;
    }
    return false;
}

QList<TDayRule> RulesOnDate(const QList<TDayRule>& rules, int player, const QDate& date)
{
    QList<TDayRule> found;
    for (const TDayRule& rule : rules)
        if ((rule.PlayerId == AllPlayers || rule.PlayerId == player) && RuleCovers(rule, date))
            found.append(rule);
    std::stable_sort(found.begin(), found.end(),
                     [](const TDayRule& a, const TDayRule& b) { return rank(a) > rank(b); });
    return found;
}

std::optional<TDayRule> RuleOfDate(const QList<TDayRule>& rules, int player, const QDate& date)
{
    const QList<TDayRule> found = RulesOnDate(rules, player, date);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

bool RulesOverlap(const TDayRule& a, const TDayRule& b)
{
    if (a.PlayerId != AllPlayers && b.PlayerId != AllPlayers && a.PlayerId != b.PlayerId)
        return false;
    if (!a.First.isValid() || !a.Last.isValid() || !b.First.isValid() || !b.Last.isValid())
        return false;
    // The dates both may cover: from the later start to the earlier end of a single year's
    // rule; two yearly rules meet within eight years of the later start if ever (the
    // leap years come round in four, a range may span one more). Only the days of a's
    // occurrences there are looked at.
    const QDate from = qMax(a.First, b.First);
    const QDate to = !a.Yearly && !b.Yearly ? qMin(a.Last, b.Last)
                     : !a.Yearly            ? a.Last
                     : !b.Yearly            ? b.Last
                                            : from.addYears(8);
    if (to < from)
        return false;
    const int span = a.Last.year() - a.First.year();
    for (int year = from.year() - span - 1; year <= to.year(); ++year) {
        const auto [first, last] = occurrence(a, year);
        if (!first.isValid())
            continue;
        for (QDate date = qMax(first, from); date <= qMin(last, to); date = date.addDays(1))
            if (RuleCovers(b, date))
                return true;
    }
    return false;
}

int LibraryWeekDay(const QDate& date)
{
    return date.dayOfWeek() % 7 + 1; // QDate counts 7 = Sunday
}

std::optional<TLibraryRef> LibraryUnderRule(int templateType, int weekDay, int day, int month,
                                            const std::optional<TDayRule>& rule)
{
    if (rule && rule->Kind == TDayRuleKind::DayOff)
        return std::nullopt;
    if (rule && rule->Kind == TDayRuleKind::MakeUp && templateType == TemplateWeek)
        weekDay = rule->WeekDay;
    return LibraryOfDate(templateType, weekDay, day, month);
}

QString WeekDayName(int weekDay)
{
    static const char* const names[] = {"星期日", "星期一", "星期二", "星期三",
                                        "星期四", "星期五", "星期六"};
    return weekDay >= 1 && weekDay <= 7 ? QString::fromUtf8(names[weekDay - 1]) : QString();
}

QString DayRuleKindName(TDayRuleKind kind)
{
    return kind == TDayRuleKind::MakeUp ? QStringLiteral("调休") : QStringLiteral("休息");
}

QString DayRuleText(const TDayRule& rule)
{
    if (rule.Kind == TDayRuleKind::MakeUp)
        return QStringLiteral("今日调休: 按%1上课").arg(WeekDayName(rule.WeekDay));
    return QStringLiteral("今日休息: %1").arg(rule.Name);
}

TDayRule DayRuleFromRow(const QSqlRecord& row)
{
    // Field names from a server come in lower case.
    const auto value = [&](const char* name) {
        for (int i = 0; i < row.count(); ++i)
            if (row.fieldName(i).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return row.value(i);
        return QVariant();
    };
    TDayRule rule;
    rule.RuleID = value("RuleID").toString();
    rule.Name = value("RuleName").toString();
    rule.First = QDate::fromString(value("FirstDate").toString(), DateFormat);
    rule.Last = QDate::fromString(value("LastDate").toString(), DateFormat);
    rule.Yearly = value("Yearly").toInt() != 0;
    rule.PlayerId = value("PlayerId").toInt();
    rule.Kind = value("RuleKind").toInt() == 1 ? TDayRuleKind::MakeUp : TDayRuleKind::DayOff;
    rule.WeekDay = value("WeekDay").toInt();
    rule.Uid = value("Uid").toString();
    return rule;
}

QList<TDayRule> ReadDayRules(const TDatabase& schedule)
{
    QSqlQuery q(schedule.connection());
    q.setForwardOnly(true);
    if (!q.exec("SELECT RuleID, RuleName, FirstDate, LastDate, Yearly, PlayerId, RuleKind, "
                "WeekDay, Uid FROM DayRule ORDER BY RuleID"))
        schedule.raise("Cannot read the day rules", q.lastError());
    QList<TDayRule> rules;
    while (q.next())
        rules.append(DayRuleFromRow(q.record()));
    return rules;
}

namespace
{
// Binds the rule's fields but its number, in the table's order.
void bindFields(QSqlQuery& q, const TDayRule& rule)
{
    q.addBindValue(rule.Name);
    q.addBindValue(rule.First.toString(DateFormat));
    q.addBindValue(rule.Last.toString(DateFormat));
    q.addBindValue(rule.Yearly ? 1 : 0);
    q.addBindValue(rule.PlayerId);
    q.addBindValue(int(rule.Kind));
    q.addBindValue(rule.Kind == TDayRuleKind::MakeUp ? QVariant(rule.WeekDay)
                                                     : QVariant(QMetaType(QMetaType::Int)));
    q.addBindValue(rule.Uid.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : rule.Uid);
}
} // namespace

QString InsertDayRule(const TDatabase& schedule, const TDayRule& rule)
{
    const QString id = NewDayRuleID(schedule);
    QSqlQuery q(schedule.connection());
    q.prepare("INSERT INTO DayRule (RuleName, FirstDate, LastDate, Yearly, PlayerId, RuleKind, "
              "WeekDay, Uid, RuleID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    bindFields(q, rule);
    q.addBindValue(id);
    if (!q.exec())
        schedule.raise("Cannot add the day rule " + rule.Name, q.lastError());
    return id;
}

void UpdateDayRule(const TDatabase& schedule, const TDayRule& rule)
{
    QSqlQuery q(schedule.connection());
    q.prepare("UPDATE DayRule SET RuleName = ?, FirstDate = ?, LastDate = ?, Yearly = ?, "
              "PlayerId = ?, RuleKind = ?, WeekDay = ?, Uid = ? WHERE RuleID = ?");
    bindFields(q, rule);
    q.addBindValue(rule.RuleID);
    if (!q.exec())
        schedule.raise("Cannot change the day rule " + rule.Name, q.lastError());
}

void DeleteDayRule(const TDatabase& schedule, const QString& ruleId)
{
    QSqlQuery q(schedule.connection());
    q.prepare("DELETE FROM DayRule WHERE RuleID = ?");
    q.addBindValue(ruleId);
    if (!q.exec())
        schedule.raise("Cannot delete the day rule " + ruleId, q.lastError());
}
